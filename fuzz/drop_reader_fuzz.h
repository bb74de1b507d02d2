#pragma once
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/setup/door_state.h"
#include "fuzz/harness.h"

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

inline int run_reader(void (*reader)(), std::string_view file_name, std::string_view contents, const Setting& setting) {
    test::MemoryFileSystem& files = fuzz::start_machine();
    door.drop_kind = setting.kind;
    door.node = setting.node;
    door.color_code_one = setting.color_code_one;
    files.put(file_name, contents);

    const int code = fuzz::run(reader);
    require(code == 0 || code == 100);
    if (code == 0) require(files.open_handles() == 0);
    fuzz::check_door_state();
    return code;
}

}  // namespace drop_fuzz
