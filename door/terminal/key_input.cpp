#include "door/terminal/key_input.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "door/terminal/chat.h"
#include "door/terminal/output.h"
#include "door/terminal/row_note.h"
#include "door/terminal/status_line.h"
#include "pc/host.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/program.h"
#include "serial/dispatcher.h"

namespace {

constexpr uint8_t scan_f1 = 59;
constexpr uint8_t scan_f2 = 60;
constexpr uint8_t scan_f10 = 68;
constexpr uint8_t key_escape = 27;
constexpr uint8_t key_after_chat = 3;
constexpr uint8_t ctrl_a = 1;
constexpr uint8_t ctrl_n = 14;

// Without the status refresh nothing resets the pass counter; it starts over before it
// would turn negative, so that time slices keep being released.
void count_pass() {
    door.idle_counter = door.idle_counter == std::numeric_limits<int16_t>::max()
                            ? int16_t{0}
                            : static_cast<int16_t>(door.idle_counter + 1);
}

constexpr int slice_passes = 100;            // a time slice on the idle pass whose counter ends in 99
constexpr int16_t last_counted_pass = 1000;  // with the status line the counter then starts over

// Steps 2.3 to 2.5 of a pass of the wait: a time slice on every hundredth idle pass, the
// pass counted, the status row refreshed (`refresh_status`) on the first pass and then
// every 1001.
void idle_pass(bool key_found, void (*refresh_status)()) {
    if (!key_found && door.idle_counter % slice_passes == slice_passes - 1) door_give_slice();
    count_pass();
    if (door.status_enabled) {
        // The first pass of every wait refreshes the row, even when a key is waiting.
        if (door.idle_counter == 1) refresh_status();
        if (door.idle_counter > last_counted_pass) door.idle_counter = 0;
    }
}

// The passes that would find nothing are not run one by one: the host sleeps until input
// comes or the status row's next second. When that second came first, the passes up to the
// next refresh are taken at once: the time slices that they would release, each at its
// counter, then the counter started over, so that the next pass refreshes the row.
void pass_quiet_run() {
    if (door.status_enabled && door.idle_counter == 0) return;  // the next pass refreshes
    // Without the status line nothing but input comes due.
    if (!pc::idle_until_named_moment() || !door.status_enabled) return;
    const int first_slice = door.idle_counter + (slice_passes - 1 - door.idle_counter % slice_passes);
    const pc::PassesOfLastWait within_the_wait;
    for (int counter = first_slice; counter <= last_counted_pass; counter += slice_passes) {
        door.idle_counter = static_cast<int16_t>(counter);
        door_give_slice();
    }
    door.idle_counter = 0;
}

// The status refresh has the idle waits sleep no later than the row's next second; once a
// wait ends, they wait for input alone again, however it ends.
struct IdleWorkScope {
    IdleWorkScope() = default;
    IdleWorkScope(const IdleWorkScope&) = delete;
    IdleWorkScope& operator=(const IdleWorkScope&) = delete;
    ~IdleWorkScope() { pc::wake_for_input_only(); }
};

constexpr std::string_view eject_words = "The SYSOP has terminated the game and is returning you to the BBS!";

// An eject before anyone called: its words are for the sysop alone, since a send to nobody
// would be a lost carrier.
[[noreturn]] void give_up_waiting() {
    local_write_line("");
    local_write_line(eject_words);
    door_give_slice();
    pc::delay_ms(500);
    door_give_slice();
    rt::halt_with_reason(0, "the sysop gave up waiting for the caller on " + com_name() + " (F10 or ESC)");
}

// Before the caller has connected the sysop keys work, except F2, with nobody to chat with;
// F10 and ESC give up the wait.
void take_key_before_call() {
    const auto key = static_cast<uint8_t>(rt::read_key());
    if (key == key_escape) give_up_waiting();
    if (key != 0 || !rt::key_pressed()) return;
    const auto scan_code = static_cast<uint8_t>(rt::read_key());
    if (scan_code == scan_f10) give_up_waiting();
    if (scan_code >= scan_f1 && scan_code < scan_f10 && scan_code != scan_f2) do_sysop_key(scan_code - scan_f1 + 1);
}

// The caller's keys: first those the RIP check took from the port, then the port's.
bool remote_key_waiting() { return !door.typed_ahead.empty() || serial_char_ready(); }

uint8_t take_remote_key() {
    if (door.typed_ahead.empty()) return serial_receive();
    const auto key = static_cast<uint8_t>(door.typed_ahead[0]);
    door.typed_ahead = door.typed_ahead.view().substr(1);
    return key;
}

}  // namespace

void keep_typed_keys(std::string_view keys) { door.typed_ahead.append(keys); }

uint8_t wait_key() {
    const IdleWorkScope idle_work;
    door.idle_counter = 0;
    door.last_key_remote = false;
    uint8_t key = 0;
    for (;;) {
        bool remote_byte = false, local_key = false;
        if (!door.local_mode) {
            if (!serial_carrier()) carrier_lost_exit();
            if (remote_key_waiting()) {
                key = take_remote_key();
                door.last_key_remote = true;
                remote_byte = true;
            }
        }
        if (!remote_byte && rt::key_pressed()) {
            key = read_local_key();
            local_key = true;
        }
        idle_pass(key != 0, status_refresh);
        if (key != 0) return key;
        // A byte 0 or a sysop key may have more behind it.
        if (!remote_byte && !local_key) pass_quiet_run();
    }
}

void wait_for_caller() {
    const IdleWorkScope idle_work;
    door.idle_counter = 0;
    const int com_index = door.com_port - 1;
    if (!pc::awaiting_caller(com_index)) return;
    const std::string address = pc::caller_address(com_index);
    const RowNote waiting(com_name() + ": waiting for a caller" + (address.empty() ? "" : " on " + address) +
                          "; F10 or ESC gives up");
    while (pc::awaiting_caller(com_index)) {
        const bool key = rt::key_pressed();
        if (key) take_key_before_call();
        idle_pass(false, status_refresh_before_call);
        if (!key && pc::awaiting_caller(com_index)) pass_quiet_run();
    }
}

uint8_t read_local_key() {
    if (const auto key = static_cast<uint8_t>(rt::read_key()); key != 0) return key;
    if (!rt::key_pressed()) return 0;
    const auto scan_code = static_cast<uint8_t>(rt::read_key());
    if (scan_code >= scan_f1 && scan_code <= scan_f10) return do_sysop_key(scan_code - scan_f1 + 1);
    return 0;
}

uint8_t do_sysop_key(int hot_key) {
    switch (hot_key) {
        case 1: toggle_help_line(); break;
        case 2:
            if (door.in_chat) break;
            door.in_chat = true;
            sysop_chat();
            door.in_chat = false;
            return key_after_chat;
        case 7: door.time_adjust = static_cast<int16_t>(door.time_adjust + 5); break;
        case 8: door.time_adjust = static_cast<int16_t>(door.time_adjust - 5); break;
        case 10: eject_caller(); rt::halt_with_reason(0, "the sysop ejected the caller (F10)");
        default: break;
    }
    return 0;
}

uint8_t door_read_key() {
    uint8_t key;
    do {
        key = wait_key();
    } while (key == ctrl_a || key == ctrl_n);
    return key;
}

bool door_key_waiting() {
    if (!door.local_mode && remote_key_waiting()) return true;
    return rt::key_pressed();
}

void eject_caller() {
    door_write_line("");
    door_write_line("");
    door_set_colors(15, 0);
    door_write(eject_words);
    door_give_slice();
    pc::delay_ms(500);
    door_give_slice();
}
