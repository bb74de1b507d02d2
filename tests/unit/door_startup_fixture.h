#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/terminal/startup.h"
#include "door/terminal/toolkit_init.h"
#include "pc/backend/line.h"
#include "pc/backend/line_wiring.h"
#include "pc/backend/machine_config.h"
#include "pc/interrupts.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace test {

// The DOOR.SYS lines the reader takes (port, speed, name, minutes, graphics), the rest 0.
inline std::string door_sys(std::string_view port, std::string_view graphics = "GR") {
    std::string text;
    for (int line = 1; line <= 20; ++line) {
        switch (line) {
            case 1: text += port; break;
            case 5: text += "2400"; break;
            case 10: text += "amos quelling"; break;
            case 19: text += "30"; break;
            case 20: text += graphics; break;
            default: text += "0"; break;
        }
        text += "\r\n";
    }
    return text;
}

// The AH of every int 14h call in the call log, in order.
inline std::string int14_functions() {
    std::string functions;
    for (const pc::InterruptCall& call : pc::call_log())
        if (call.vector == 0x14) functions += static_cast<char>(call.in.ax.hi());
    return functions;
}

inline uint16_t cursor_shape() {
    pc::Registers r;
    r.ax.set_hi(0x03);
    pc::intr(0x10, r);
    return r.cx.w;
}

inline uint8_t text_mode() {
    pc::Registers r;
    r.ax.set_hi(0x0F);
    pc::intr(0x10, r);
    return r.ax.lo();
}

// Door start-up as the program reaches it: the machine with the given resident drivers and
// lines, the toolkit's units at their program start, set-up files in memory.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { boot(); }

    // Starts the machine again over the same files.
    void boot(const pc::backend::MachineConfig& config = {}, const std::array<pc::backend::Line*, 4>& lines = {},
              pc::backend::LineWiring* wiring = nullptr) {
        start_test_machine(config, &fs, lines, wiring);
        rt::console_start();
        rt::set_command_line({"usered"});
        door_toolkit_init();
    }

    // A caller whose BBS writes DOOR.SYS naming `port`; further control-file lines choose
    // the driver.
    void caller_on(std::string_view port, std::string_view control_lines = "", std::string_view graphics = "GR") {
        fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n" + std::string(control_lines));
        fs.put("DOOR.SYS", door_sys(port, graphics));
    }

    // Start-up, then `rest` as the remainder of the program; the exit code.
    int run(const std::function<void()>& rest = {}) {
        started = false;
        return run_as_program([&] {
            door_startup("kavro.cfg");
            started = true;
            if (rest) rest();
        });
    }

    static std::optional<int> row_starting_with(std::string_view prefix) {
        for (int row = 1; row <= 25; ++row)
            if (screen_row_text(row).starts_with(prefix)) return row;
        return std::nullopt;
    }

    static std::string padded(std::string text) {
        text.resize(80, ' ');
        return text;
    }

    MemoryFileSystem fs;
    bool started = false;
};

}  // namespace test
