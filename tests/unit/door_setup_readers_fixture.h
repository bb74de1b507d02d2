#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "door/setup/door_state.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace readers_test {

// The fake machine over an in-memory file system, the door state as at program start.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs = test::MemoryFileSystem();
        test::start_test_machine({}, &fs);
        rt::console_start();
        rt::exit_proc = nullptr;
        door_state_reset();
    }

    // The reader runs as a program does, so that a setup failure or an I/O error ends it
    // with its exit code instead of ending the test.
    int run(void (*reader)()) { return rt::run_program(reader); }

    test::MemoryFileSystem fs;
};

// A text file of these lines, each ended by `end`.
inline std::string text_file(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
    std::string file;
    for (std::string_view line : lines) {
        file += line;
        file += end;
    }
    return file;
}

// A file of `count` lines, line n holding "n", with some lines replaced.
inline std::string numbered_file(int count, std::initializer_list<std::pair<int, std::string_view>> lines) {
    std::vector<std::string> text;
    for (int n = 1; n <= count; ++n) text.push_back(std::to_string(n));
    for (const auto& [number, line] : lines) text[number - 1] = std::string(line);
    std::string file;
    for (const std::string& line : text) file += line + "\r\n";
    return file;
}

// The screen's rows with their trailing spaces cut, down to the last row with text.
inline std::vector<std::string> screen_lines() {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
        std::string text = test::screen_row_text(row);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// The four bytes of a value that has at most 24 significant bits, in the binary format of
// old BASIC reals: exponent byte biased by 128 over a fraction in [0.5, 1), sign in bit 7 of
// byte 2 where the fraction's leading 1 would be.
inline std::array<uint8_t, 4> mbf_bytes(double value) {
    if (value == 0) return {0, 0, 0, 0};
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24));
    return {static_cast<uint8_t>(mantissa), static_cast<uint8_t>(mantissa >> 8),
            static_cast<uint8_t>(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0)),
            static_cast<uint8_t>(exponent + 128)};
}

// Each reader's file with every field it reads set, as its own tests build it.
std::string full_chain_txt();
std::string full_door_sys();
std::string full_dorinfo();
std::string full_pcboard_old();
std::string full_pcboard_new();
std::string full_info_bbs();
std::string full_sfdoors();
std::string full_jumper();
std::string full_tribbs();
std::string full_door32();

}  // namespace readers_test
