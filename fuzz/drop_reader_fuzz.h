#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "runtime/console.h"
#include "runtime/counted_string.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

// One drop-file reader on fuzzer input: the input is the drop file, under the name the reader
// opens, on the fake machine. What must hold for every input: the reader ends as a program
// does (done, or the run-time's error for a binary file that is too short), the file is
// closed after a normal end, and no text field holds more than its capacity.
namespace drop_fuzz {

struct Setting {
    uint8_t kind = 0;
    uint8_t node = 1;
    bool color_code_one = false;
};

inline void require(bool condition) {
    if (!condition) std::abort();
}

template <size_t N>
void require_within(const rt::CountedString<N>& text) {
    require(text.length <= N);
}

inline int run_reader(void (*reader)(), std::string_view file_name, std::string_view contents,
                      const Setting& setting) {
    static test::MemoryFileSystem files;
    files = test::MemoryFileSystem();
    test::start_test_machine({}, &files);
    rt::console_start();
    rt::exit_proc = nullptr;
    door_state_reset();
    door.drop_kind = setting.kind;
    door.node = setting.node;
    door.color_code_one = setting.color_code_one;
    files.put(file_name, contents);

    const int code = rt::run_program(reader);
    require(code == 0 || code == 100);
    if (code == 0) require(files.open_handles() == 0);
    require_within(door.user_first);
    require_within(door.user_last);
    require_within(door.sysop_first);
    require_within(door.sysop_last);
    require_within(door.bbs_name);
    return code;
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace drop_fuzz
