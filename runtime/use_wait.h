#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// A program that waits for a file another program holds (the use of shared_record_file.h)
// tells the sysop so once, as the wait begins: on its screen and in the machine's notices,
// with the longest it will wait. Meanwhile Ctrl-C typed on its keyboard gives the wait up, which
// ends the program at once with exit code 130, as a shell reports an end by SIGINT: on a
// terminal in raw mode Ctrl-C is a key, not the signal. Other keys typed meanwhile wait for
// the program, as they would have without the wait.
struct UseWait {
    std::string_view name;
    bool said = false;
};

// Run between two tries for the lock.
void between_tries(UseWait& wait);

constexpr int use_wait_given_up = 130;

// "users.dat is in use by another program; waiting up to 60 s (Ctrl-C gives up)".
std::string use_wait_notice(std::string_view name, uint32_t lock_wait_ms);

}  // namespace rt
