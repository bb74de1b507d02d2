#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace test {

// The set-up readers on the fake machine: files in memory, the console on the whole screen,
// the door state as start-up hands it to the control-file reader.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs = MemoryFileSystem{};
        start_test_machine({}, &fs);
        rt::console_start();
        door_state_reset();
        rt::set_command_line({"usered"});
        door.node = 1;
        door.stat_fore = 7;
        door.stat_back = 1;
        door.port_base = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
        door.port_irq = {4, 3, 4, 3};
    }

    static void parameters(std::vector<std::string> words) {
        words.insert(words.begin(), "usered");
        rt::set_command_line(std::move(words));
    }

    // The row of the local screen (1-25) that begins with `prefix`, if any.
    static std::optional<int> row_starting_with(std::string_view prefix) {
        for (int row = 1; row <= 25; ++row)
            if (screen_row_text(row).starts_with(prefix)) return row;
        return std::nullopt;
    }

    // The names given to the file system's opens, in order.
    std::vector<std::string> opened() const {
        std::vector<std::string> names;
        for (const auto& e : fs.log)
            if (e.op == MemoryFileSystem::Op::open) names.push_back(e.name);
        return names;
    }

    // A setup error as the sysop meets it: four bells, the line, two seconds.
    void expect_setup_error(std::string_view text) const {
        const std::optional<int> row = row_starting_with("ERROR: ");
        ASSERT_TRUE(row.has_value()) << "no ERROR line on the screen";
        EXPECT_EQ(screen_row_text(*row), padded("ERROR: " + std::string(text)));
        EXPECT_EQ(machine().console.beeps, 4);
        EXPECT_EQ(machine().clock.elapsed_ms, 2000u);
    }

    static std::string padded(std::string text) {
        text.resize(80, ' ');
        return text;
    }

    MemoryFileSystem fs;
};

}  // namespace test
