#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "pc/backend/machine_config.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "serial/uart_driver.h"
#include "tests/support/fake_line.h"
#include "tests/unit/door_startup_fixture.h"

// Start-up and shutdown with the real drivers over the machine's UARTs and resident drivers.

namespace {

using test::machine;

constexpr uint16_t master_mask = 0x21;
constexpr uint16_t ier = 1, mcr = 4;

class StartupPortTest : public test::StartupTest {
protected:
    void boot_with_lines(pc::backend::MachineConfig config = {}) {
        boot(config, {&lines[0], &lines[1], &lines[2], &lines[3]});
    }

    static uint8_t uart_register(uint16_t base, uint16_t offset) {
        return pc::port_in(static_cast<uint16_t>(base + offset));
    }

    // The row after the "Opening" line of the drop-file reader, where start-up's own lines
    // begin.
    static int first_row_after_drop_file() {
        const auto row = row_starting_with("Opening \"DOOR.SYS\".");
        EXPECT_TRUE(row.has_value());
        return row.value_or(0) + 1;
    }

    std::array<test::FakeLine, 4> lines;
};

// Which UART a port of the drop file reaches, through the port table of the control file.
struct UartCase {
    const char* name;
    std::string port;
    std::string control;
    uint16_t base;  // the UART the door must open
    uint8_t irq;
    int com_index;  // the line behind it
    uint32_t speed;
};

class InternalDriverTest : public StartupPortTest, public ::testing::WithParamInterface<UartCase> {};

TEST_P(InternalDriverTest, OpensTheUartAndTheExitHandlerClosesItWithDtrLeftOn) {
    const UartCase& c = GetParam();
    boot_with_lines();
    caller_on(c.port, c.control);
    const uint8_t vector = static_cast<uint8_t>(0x08 + c.irq);
    const pc::InterruptHandler vector_before = pc::get_vector(vector);
    const uint8_t mask_before = pc::port_in(master_mask);
    const uint8_t irq_bit = static_cast<uint8_t>(1u << c.irq);
    test::FakeLine& line = lines[c.com_index];

    EXPECT_EQ(run([&] {
                  EXPECT_TRUE(door.port_open);
                  EXPECT_EQ(uart_register(c.base, mcr), 0x0B) << "DTR, RTS and OUT2";
                  EXPECT_EQ(uart_register(c.base, ier), 0x0D);
                  EXPECT_EQ(pc::get_vector(vector), &uart_interrupt);
                  EXPECT_EQ(pc::port_in(master_mask) & irq_bit, 0);
                  ASSERT_FALSE(line.speeds.empty());
                  EXPECT_EQ(line.speeds.back(), c.speed);
              }),
              0);
    EXPECT_TRUE(started);
    EXPECT_EQ(line.written.substr(0, 12), "\x1b[0;30m\r\n\x1b[!") << "the RIP query goes out on that line";

    EXPECT_FALSE(door.port_open);
    EXPECT_EQ(pc::get_vector(vector), vector_before);
    EXPECT_EQ(pc::port_in(master_mask), mask_before);
    EXPECT_EQ(uart_register(c.base, ier), 0x00) << "as it was before the open";
    EXPECT_EQ(uart_register(c.base, mcr), 0x0B) << "the caller stays connected";
    EXPECT_EQ(line.dtr_changes, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(
    Ports, InternalDriverTest,
    ::testing::Values(UartCase{"Com1", "COM1:", "", 0x3F8, 4, 0, 2400},
                      UartCase{"Com2", "COM2:", "", 0x2F8, 3, 1, 2400},
                      UartCase{"LockedSpeed", "COM1:", "LOCKBAUD 19200\r\n", 0x3F8, 4, 0, 19200},
                      // The control file's table replaces the built-in one for that port.
                      UartCase{"PortTableOfTheControlFile", "COM1:", "PORT1 2F8 3\r\n", 0x2F8, 3, 1, 2400}),
    [](const ::testing::TestParamInfo<UartCase>& param_info) { return std::string(param_info.param.name); });

// The port table reaches the internal driver in every run, local ones included: the
// built-in one, with what the control file changes.
struct PortTableCase {
    const char* name;
    std::string control;
    std::array<uint16_t, 4> base;
    std::array<uint8_t, 4> irq;
};

class PortTableTest : public StartupPortTest, public ::testing::WithParamInterface<PortTableCase> {};

TEST_P(PortTableTest, IsInstalledInTheInternalDriver) {
    const PortTableCase& c = GetParam();
    fs.put("kavro.cfg", c.control);
    machine().console.type("\r");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.port_base, c.base);
    EXPECT_EQ(door.port_irq, c.irq);
    EXPECT_EQ(uart_base, c.base);
    EXPECT_EQ(uart_irq, c.irq);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PortTableTest,
    ::testing::Values(
        PortTableCase{"BuiltIn", "", {0x3F8, 0x2F8, 0x3E8, 0x2E8}, {4, 3, 4, 3}},
        PortTableCase{"ControlFile", "PORT2 2E8 5\r\nPORT4 2A0 10\r\n", {0x3F8, 0x2E8, 0x3E8, 0x2A0}, {4, 5, 4, 10}}),
    [](const ::testing::TestParamInfo<PortTableCase>& param_info) { return std::string(param_info.param.name); });

// A driver that does not open: its lines on the sysop's screen, three seconds, exit code 0.
struct DriverFailure {
    const char* name;
    pc::backend::MachineConfig config;
    std::string port;
    std::string control;
    std::vector<std::string> rows;
};

class DriverFailureTest : public StartupPortTest, public ::testing::WithParamInterface<DriverFailure> {};

TEST_P(DriverFailureTest, ShowsItsLinesWaitsAndEnds) {
    const DriverFailure& c = GetParam();
    boot(c.config, {&lines[0], nullptr, nullptr, nullptr});
    caller_on(c.port, c.control);
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(started);
    EXPECT_EQ(machine().clock.elapsed_ms, 3000u);
    const int first = first_row_after_drop_file();
    for (size_t i = 0; i < c.rows.size(); ++i)
        EXPECT_EQ(test::screen_row_text(first + static_cast<int>(i)), padded(c.rows[i])) << "row " << i;
    for (int row = first + static_cast<int>(c.rows.size()); row <= 24; ++row)
        EXPECT_EQ(test::screen_row_text(row), padded("")) << "row " << row;
    EXPECT_EQ(rt::where_y(), first + static_cast<int>(c.rows.size()));
    EXPECT_TRUE(lines[0].written.empty()) << "the messages are the sysop's alone";
    EXPECT_FALSE(door.port_open);
}

pc::backend::MachineConfig digi_loaded() {
    pc::backend::MachineConfig config;
    config.digi_loaded = true;
    return config;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverFailureTest,
    ::testing::Values(DriverFailure{"FossilNotLoaded",
                                    {},
                                    "COM1:",
                                    "FOSSIL\r\n",
                                    {"", "Fossil was not initialized properly! You should change to INTERNAL",
                                     "communications routines."}},
                      // Without the driver the BIOS holds int 14h, and its answer is no port at all.
                      DriverFailure{
                          "DigiNotLoaded", {}, "COM1:", "DIGI\r\n", {"", "DigiDriver was not initialized properly!"}},
                      DriverFailure{"InternalPortFive", {}, "COM5:", "", {""}}),
    [](const ::testing::TestParamInfo<DriverFailure>& param_info) { return std::string(param_info.param.name); });

TEST_F(StartupPortTest, ADigiDriverThatRefusesTheOpenCallEndsTheDoor) {
    boot_with_lines(digi_loaded());
    // A board that answers every call but the open one as the driver model does.
    static pc::InterruptHandler digi_model;
    digi_model = pc::get_vector(0x14);
    pc::set_vector(0x14, [](pc::Registers& r) {
        if (r.ax.hi() == 0x0C) {
            r.ax.set_hi(0xFF);
            return;
        }
        digi_model(r);
    });
    caller_on("COM1:", "DIGI\r\n");
    pc::set_call_logging(true);
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(started);
    const int first = first_row_after_drop_file();
    EXPECT_EQ(test::screen_row_text(first), padded(""));
    EXPECT_EQ(test::screen_row_text(first + 1), padded("DigiDriver was not initialized properly!"));
    EXPECT_EQ(machine().clock.elapsed_ms, 3000u);
    EXPECT_EQ(test::int14_functions(), std::string("\x06\x06\x06\x0C\xF4\x05\x09\x11", 8))
        << "identification, open, speed, and the drain of the exit handler; no close";
}

// The FOSSIL's identification in the report, and its calls from start to exit.
struct FossilCase {
    const char* name;
    std::string control;
    std::string calls_at_start;  // int 14h functions up to the speed
    std::string calls_at_exit;
};

class FossilDriverTest : public StartupPortTest, public ::testing::WithParamInterface<FossilCase> {};

TEST_P(FossilDriverTest, ReportsTheDriverAndHandsItBackAsFound) {
    const FossilCase& c = GetParam();
    pc::backend::MachineConfig config;
    config.fossil_loaded = true;
    config.fossil_id = "Test FOSSIL 5.20";
    boot_with_lines(config);
    caller_on("COM1:", c.control);
    pc::set_call_logging(true);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(started);

    const auto report = row_starting_with("Dos 5.0+ Detected");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(test::screen_attr(1, *report), 0x02);
    EXPECT_EQ(test::screen_text(1, *report + 1, 16), "Test FOSSIL 5.20");
    EXPECT_EQ(test::screen_attr(1, *report + 1), 0x0A);

    const std::string calls = test::int14_functions();
    EXPECT_EQ(calls.substr(0, c.calls_at_start.size()), c.calls_at_start);
    EXPECT_EQ(calls.substr(calls.size() - c.calls_at_exit.size()), c.calls_at_exit);
    EXPECT_EQ(lines[0].written.substr(0, 12), "\x1b[0;30m\r\n\x1b[!");
    EXPECT_FALSE(door.port_open);
}

INSTANTIATE_TEST_SUITE_P(
    Fossils, FossilDriverTest,
    ::testing::Values(
        // Identification, deinitialise, initialise, speed; at exit flush and deinitialise.
        FossilCase{"Fossil", "FOSSIL\r\n", std::string("\x1B\x05\x04\x00\x03", 5), std::string("\x01\x08\x05", 3)},
        // Set up by the BBS: purged, not initialised, its speed kept, not deinitialised at exit.
        FossilCase{"PresetFossil", "XFOSSIL\r\n", std::string("\x1B\x09\x0A\x03", 4), std::string("\x01\x08", 2)}),
    [](const ::testing::TestParamInfo<FossilCase>& param_info) { return std::string(param_info.param.name); });

// The text mode in force at start is put back at exit, and only when it was changed.
struct ModeCase {
    const char* name;
    pc::backend::VideoAdapter adapter;
    uint8_t start_mode;
    int changed_to;  // AX of the program's own mode set; -1: none
    bool restored;
};

class TextModeTest : public StartupPortTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TextModeTest, TheExitHandlerRestoresTheStartingMode) {
    const ModeCase& c = GetParam();
    pc::backend::MachineConfig config;
    config.video = c.adapter;
    boot(config);
    fs.put("kavro.cfg", "");
    machine().console.type("\r");
    ASSERT_EQ(test::text_mode(), c.start_mode);
    EXPECT_EQ(run([&] {
                  if (c.changed_to >= 0) {
                      pc::Registers r;
                      r.ax.w = static_cast<uint16_t>(c.changed_to);
                      pc::intr(0x10, r);
                  }
                  pc::set_call_logging(true);
              }),
              0);
    EXPECT_TRUE(started);
    EXPECT_EQ(test::text_mode(), c.start_mode);
    int mode_sets = 0;
    for (const pc::InterruptCall& call : pc::call_log())
        if (call.vector == 0x10 && call.in.ax.hi() == 0x00) {
            ++mode_sets;
            EXPECT_EQ(call.in.ax.lo(), c.start_mode);
        }
    EXPECT_EQ(mode_sets, c.restored ? 1 : 0);
}

using pc::backend::VideoAdapter;

INSTANTIATE_TEST_SUITE_P(Modes, TextModeTest,
                         ::testing::Values(ModeCase{"ColorToForty", VideoAdapter::vga_color, 3, 0x0001, true},
                                           ModeCase{"MonoToColor", VideoAdapter::mda, 7, 0x0003, true},
                                           // The same mode set again is no change.
                                           ModeCase{"SameModeAgain", VideoAdapter::vga_color, 3, 0x0003, false},
                                           ModeCase{"Untouched", VideoAdapter::vga_color, 3, -1, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
