/*
 * Drives the program to its end in nine ways and checks what an exit handler installed before
 * start-up finds when it runs. The fixture boots with one fake line on COM1 and writes the files
 * the case needs; the test then records the interrupt vector and mask, hides the cursor, installs
 * its handler and runs. That handler copies the machine's state into seen, which is compared with
 * the recorded values. A last test checks the messages of two endings.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "serial/uart_driver.h"
#include "tests/support/fake_line.h"
#include "tests/unit/door_startup_fixture.h"

// Every end of the program passes through the toolkit's exit handler once, which closes the
// port before the handler installed earlier runs.

namespace {

using test::machine;

// IRQ 4 of COM1 maps to 0x08 + 4 = 0x0C.
constexpr uint8_t com1_vector = 0x0C;
// The mask register of the first interrupt controller, where a set bit blocks an IRQ.
constexpr uint16_t master_mask = 0x21;
constexpr uint16_t cursor_hidden = 0x2000;
constexpr uint16_t cursor_shown = 0x0E0F;  // the underline of a 16-line font

// What the earlier exit handler finds when its turn comes.
struct Seen {
    int runs = 0;
    // Starts as true, the wrong result, so a handler that never ran cannot pass for a closed port.
    bool port_open = true;
    pc::InterruptHandler vector = nullptr;
    uint8_t mask = 0;
    uint16_t cursor = 0;
} seen;

// State is copied at the handler's own turn; reading it after run would not show whether the port
// was closed before or after this handler.
void earlier_exit_handler() {
    ++seen.runs;
    seen.port_open = door.port_open;
    seen.vector = pc::get_vector(com1_vector);
    seen.mask = pc::port_in(master_mask);
    seen.cursor = test::cursor_shape();
}

enum class Files { caller_on_com1, caller_on_com5, no_control_file, bad_control_value, no_drop_file };

struct Ending {
    const char* name;
    Files files;
    void (*rest)(test::FakeLine& line);  // the program after start-up
    int exit_code;
    // False where start-up itself ends the program, so rest is never reached.
    bool starts;
};

test::FakeLine com1;

class ExitPathTest : public test::StartupTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Replaces the base SetUp, which would boot without a line. The line and seen outlive a single
    // case, so both are made new here.
    void SetUp() override {
        com1 = test::FakeLine{};
        boot({}, {&com1, nullptr, nullptr, nullptr});
        seen = Seen{};
    }

    void put_files(Files files) {
        switch (files) {
            case Files::caller_on_com1: caller_on("COM1:"); break;
            case Files::caller_on_com5: caller_on("COM5:"); break;
            case Files::no_control_file: break;
            case Files::bad_control_value: fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\nSTATUS MAYBE\r\n"); break;
            case Files::no_drop_file: fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n"); break;
        }
    }
};

// The same checks hold for endings before the port opens, where vector and mask must simply be
// untouched.
TEST_P(ExitPathTest, RunsTheToolkitsExitHandlerOnceThenTheEarlierOne) {
    const Ending& e = GetParam();
    put_files(e.files);
    const pc::InterruptHandler vector_before = pc::get_vector(com1_vector);
    const uint8_t mask_before = pc::port_in(master_mask);
    // Hiding the cursor first gives the exit handler something to undo; otherwise a shown cursor
    // at the end would prove nothing.
    pc::Registers hide;
    hide.ax.set_hi(0x01);
    hide.cx.w = cursor_hidden;
    pc::intr(0x10, hide);
    // Must be set before run, so that it is the handler already in place when start-up begins.
    // Once the chain has run, exit_proc is null.
    rt::exit_proc = earlier_exit_handler;

    bool port_was_open = false;
    EXPECT_EQ(run([&] {
                  // Runs only after start-up returns, so the flag stays false for the failing
                  // starts and has to equal e.starts.
                  port_was_open = pc::get_vector(com1_vector) == &uart_interrupt;
                  e.rest(com1);
              }),
              e.exit_code);
    EXPECT_EQ(started, e.starts);
    EXPECT_EQ(port_was_open, e.starts);

    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(rt::exit_proc, nullptr);
    EXPECT_FALSE(seen.port_open);
    EXPECT_EQ(seen.vector, vector_before) << "the port is closed before the earlier handler runs";
    EXPECT_EQ(seen.mask, mask_before);
    EXPECT_EQ(seen.cursor, cursor_shown);
    // A start that never touches the line leaves this list empty and passes as well.
    for (bool dtr : com1.dtr_changes) EXPECT_TRUE(dtr) << "DTR is never lowered";
}

void quit(test::FakeLine&) {}

// The loss is noticed by the key read, which ends the program instead of returning a key.
void carrier_lost(test::FakeLine& line) {
    line.carrier_on = false;
    door_read_key();
}

void eject(test::FakeLine&) {
    machine().console.type_extended(68);
    door_read_key();
}

void time_up(test::FakeLine&) {
    // 31 * 60 * 1000 = 1,860,000 ms, one minute past the limit.
    machine().clock.advance(31 * 60 * 1000);  // the drop file gave 30 minutes
    door_read_key();
}

// No test puts users.dat in the file system, so the reset fails and the program ends with code 2,
// the only non-zero code in the table.
void missing_user_file(test::FakeLine&) {
    rt::RecordFile users;
    rt::assign(users, "users.dat");
    rt::reset(users, 1070);
}

// Eight of the endings return 0, so the exit code cannot tell them apart; starts separates the
// failed starts from the rest.
INSTANTIATE_TEST_SUITE_P(Endings, ExitPathTest,
                         ::testing::Values(Ending{"Quit", Files::caller_on_com1, quit, 0, true},
                                           Ending{"CarrierLost", Files::caller_on_com1, carrier_lost, 0, true},
                                           Ending{"Eject", Files::caller_on_com1, eject, 0, true},
                                           Ending{"TimeLimit", Files::caller_on_com1, time_up, 0, true},
                                           Ending{"NumberedIoError", Files::caller_on_com1, missing_user_file, 2, true},
                                           Ending{"NoControlFile", Files::no_control_file, quit, 0, false},
                                           Ending{"BadControlValue", Files::bad_control_value, quit, 0, false},
                                           Ending{"NoDropFile", Files::no_drop_file, quit, 0, false},
                                           Ending{"DriverFailure", Files::caller_on_com5, quit, 0, false}),
                         [](const ::testing::TestParamInfo<Ending>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Each ending leaves its own trace on the two screens, so the table above ran the path it
// names.
using EndingTraceTest = test::StartupTest;

TEST_F(EndingTraceTest, TheEndingsAreTheOnesTheirMessagesTell) {
    test::FakeLine line;
    boot({}, {&line, nullptr, nullptr, nullptr});
    caller_on("COM1:");
    EXPECT_EQ(run([&] { carrier_lost(line); }), 0);
    EXPECT_TRUE(row_starting_with("Carrier Dropped, returning to BBS.").has_value());

    // The line is cleared before the second boot so that output from the first ending cannot
    // satisfy the search. The files written by caller_on are kept across the boot.
    line = test::FakeLine{};
    boot({}, {&line, nullptr, nullptr, nullptr});
    EXPECT_EQ(run([&] { eject(line); }), 0);
    EXPECT_NE(line.written.find("The SYSOP has terminated the game and is returning you to the BBS!"),
              std::string::npos);
}

}  // namespace
