#pragma once
#include <gtest/gtest.h>

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "door/terminal/local_ansi.h"
#include "runtime/console.h"
#include "tests/support/caller_line.h"
#include "tests/support/test_machine.h"

namespace test {

// The terminal as door start-up leaves it: a caller on COM1 with the port open, the output
// window on rows 1-24, light grey on black on both sides, colour reaching the local screen, status on.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine({}, nullptr, caller_on(1));
        open_caller_port();
        rt::console_start();
        door_state_reset();
        ansi_reset();
        multitasker_kind = multitasker_none;
        dv_present = false;
        door.screen_rows = 25;
        door.local_color = true;
        door.status_enabled = true;
        door.stat_fore = 7;
        door.stat_back = 1;
        door.cur_fg = 7;
        door.cur_bg = 0;
        door.local_fg = 7;
        door.local_bg = 0;
        door.minutes_left = 60;
        door.start_hour = machine().clock.start.hour;
        door.start_minute = machine().clock.start.minute;
        door.start_second = machine().clock.start.second;
        rt::window(1, 1, 80, 24);
        rt::set_text_attr(0x07);
    }
};

}  // namespace test
