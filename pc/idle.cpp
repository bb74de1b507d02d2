#include "pc/idle.h"

#include <vector>

#include "pc/installed_backends.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"

namespace pc {
namespace {

// The clock's hundredths leave a tenth of them unknown: the second is surely turned by
// then.
constexpr uint64_t second_turned_margin_ms = 10;

// Host times closer together than this find nothing new there: a loop that releases its
// slice, or idles without sleeping, every few passes does not ask the host each time.
constexpr uint64_t turn_spacing_ms = 1;

int empty_polls = 0;
bool host_asked = false;
uint64_t host_asked_ms = 0;  // monotonic, as the host's last time began
std::vector<IdleHook> hooks;
bool wake_moment_named = false;
uint64_t wake_moment_ms = 0;  // monotonic
int watched_com = -1;
bool passes_of_last_wait = false;
CallLost call_lost = nullptr;

uint32_t sleep_limit(uint32_t at_most_ms) {
    if (!wake_moment_named) return at_most_ms;
    const uint64_t now = clock().monotonic_ms();
    const uint64_t left = wake_moment_ms > now ? wake_moment_ms - now : 0;
    return left < at_most_ms ? static_cast<uint32_t>(left) : at_most_ms;
}

// The program's own context: a halt from `call_lost` unwinds the wait like any other call.
void watch() {
    if (watched_com < 0) return;
    backend::Line* l = line(watched_com);
    if (!l || l->carrier()) return;
    const CallLost lost = call_lost;
    stop_watching_call();
    lost();
}

void host_time_begins() {
    host_asked = true;
    host_asked_ms = clock().monotonic_ms();
    present_screen();
}

void after_host_time() {
    keyboard_take_console_keys();
    for (IdleHook hook : hooks) hook();
    deliver_interrupts();
    watch();
}

bool host_asked_just_now() { return host_asked && clock().monotonic_ms() - host_asked_ms < turn_spacing_ms; }

}  // namespace

void idle_wait(uint32_t at_most_ms) {
    empty_polls = 0;
    host_time_begins();
    waiter().wait(at_most_ms);
    after_host_time();
}

void give_turn() {
    if (passes_of_last_wait || host_asked_just_now()) return;
    host_time_begins();
    waiter().wait(0);
    after_host_time();
}

void note_input_poll() {
    if (++empty_polls < polls_before_idle) return;
    const uint32_t limit = sleep_limit(until_input);
    if (limit == 0 && host_asked_just_now()) {
        empty_polls = 0;
        return;
    }
    idle_wait(limit);
}

void wake_at_next_clock_second() {
    const backend::DateTime now = clock().now();
    wake_moment_ms = clock().monotonic_ms() + (100u - now.hundredths) * 10u + second_turned_margin_ms;
    wake_moment_named = true;
}

void wake_for_input_only() { wake_moment_named = false; }

bool idle_until_named_moment() {
    if (const uint32_t limit = sleep_limit(until_input); limit > 0) idle_wait(limit);
    return wake_moment_named && clock().monotonic_ms() >= wake_moment_ms;
}

PassesOfLastWait::PassesOfLastWait() { passes_of_last_wait = true; }

PassesOfLastWait::~PassesOfLastWait() { passes_of_last_wait = false; }

// A program that sleeps between its polls is keeping time, not spinning.
void delay_ms(uint32_t ms) {
    empty_polls = 0;
    host_time_begins();
    waiter().sleep(ms);
    after_host_time();
}

void watch_call(int com_index, CallLost on_lost) {
    watched_com = com_index;
    call_lost = on_lost;
}

void stop_watching_call() {
    watched_com = -1;
    call_lost = nullptr;
}

void add_idle_hook(IdleHook hook) { hooks.push_back(hook); }

void reset_idle() {
    empty_polls = 0;
    hooks.clear();
    host_asked = false;
    wake_moment_named = false;
    passes_of_last_wait = false;
    stop_watching_call();
}

}  // namespace pc
