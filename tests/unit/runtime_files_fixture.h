#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

// What the record-file tests share: numbered records of the user file's size and a machine
// whose files are in memory, with a log of every file operation.
namespace runtime_files_test {

using Op = test::MemoryFileSystem::Op;
constexpr uint16_t record_size = 1070;

// Record n (1-based) is filled with a byte of its own, its first two bytes give n.
inline std::string record_bytes(int n) {
    std::string r(record_size, static_cast<char>('a' + n));
    r[0] = static_cast<char>(n & 0xFF);
    r[1] = static_cast<char>(n >> 8);
    return r;
}

inline std::string records(int first, int last) {
    std::string s;
    for (int n = first; n <= last; ++n) s += record_bytes(n);
    return s;
}

inline std::string records(int count) { return records(1, count); }

inline const auto run = test::run_as_program;

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine({}, &fs);
        rt::console_start();
        rt::file_mode = 2;
        rt::exit_proc = nullptr;
    }
    void TearDown() override { rt::file_mode = 2; }

    // The sizes of the file operations of one kind, in order.
    std::vector<uint64_t> amounts(Op op) const {
        std::vector<uint64_t> list;
        for (const auto& e : fs.log)
            if (e.op == op) list.push_back(e.amount);
        return list;
    }

    test::MemoryFileSystem fs;
    rt::RecordFile f;
};

}  // namespace runtime_files_test
