#include "pc/idle.h"

#include <vector>

#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace pc {
namespace {

int empty_polls = 0;
std::vector<IdleHook> hooks;

void after_host_time() {
    keyboard_take_console_keys();
    for (IdleHook hook : hooks) hook();
    deliver_interrupts();
}

}  // namespace

void idle_wait() {
    empty_polls = 0;
    present_screen();
    waiter().wait(idle_wait_max_ms);
    after_host_time();
}

void note_input_poll() {
    if (++empty_polls >= polls_before_idle) idle_wait();
}

void delay_ms(uint32_t ms) {
    present_screen();
    waiter().sleep(ms);
    after_host_time();
}

void add_idle_hook(IdleHook hook) { hooks.push_back(hook); }

void reset_idle() {
    empty_polls = 0;
    hooks.clear();
}

}  // namespace pc
