/*
 * Gives each fuzz input a newly built machine, runs the code under test on it as a program and
 * checks the door's text fields. start_machine has to come first, as it resets the shared door
 * state that a target then adjusts and check_door_state reads after the run. A failed check
 * aborts, which the fuzzer reports as a crash.
 */
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "door/setup/door_state.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/test_machine.h"

namespace fuzz {
namespace {

// Owned here and lent to the machine; the next start_machine destroys it, so references from an
// earlier call go stale.
std::unique_ptr<test::MemoryFileSystem> files;

// A field of 255 characters cannot hold more: its length is one byte.
template <size_t N>
void check_field(const rt::CountedString<N>& text, const char* name) {
    static_assert(N < 255);
    if (text.length <= N) return;
    std::fprintf(stderr, "door.%s holds %u characters, more than its %zu\n", name, unsigned{text.length}, N);
    std::abort();
}

}  // namespace

test::MemoryFileSystem& start_machine() {
    files = std::make_unique<test::MemoryFileSystem>();
    test::start_test_machine({}, files.get());
    rt::console_start();
    door_state_reset();
    door.node = 1;
    door.stat_fore = 7;
    door.stat_back = 1;
    door.port_base = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    door.port_irq = {4, 3, 4, 3};
    return *files;
}

int run(void (*procedure)()) { return rt::run_program(procedure); }

void check_door_state() {
    check_field(door.user_first, "user_first");
    check_field(door.user_last, "user_last");
    check_field(door.sysop_first, "sysop_first");
    check_field(door.sysop_last, "sysop_last");
    check_field(door.bbs_name, "bbs_name");
    check_field(door.extra_keyword, "extra_keyword");
    check_field(door.extra_value, "extra_value");
    check_field(door.extra_rest, "extra_rest");
}

std::string_view text_of(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

std::vector<std::string> split_parameters(std::string_view text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // find gives npos for the last word, which min turns into the text's end: "a bc" yields
        // "a" and "bc".
        const size_t end = std::min(text.find(' ', i), text.size());
        words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

}  // namespace fuzz
