#include "runtime/use_wait.h"

#include "pc/host.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"

namespace rt {
namespace {

constexpr uint8_t ctrl_c = 3;

}  // namespace

// Seconds as "s", so that the line fits the screen's width for the longest lock wait.
std::string use_wait_notice(std::string_view name, uint32_t lock_wait_ms) {
    // Whole seconds, none of the wait left out.
    const uint32_t seconds = lock_wait_ms / 1000 + (lock_wait_ms % 1000 != 0);
    return std::string(name) + " is in use by another program; waiting up to " + std::to_string(seconds) +
           " s (Ctrl-C gives up)";
}

void between_tries(UseWait& wait) {
    if (!wait.said) {
        wait.said = true;
        const std::string notice = use_wait_notice(wait.name, pc::config().lock_wait_ms);
        console_write_line(notice);
        pc::notice_line(notice);
    }
    // Looked for behind the keys typed before it, which stay for the program.
    if (pc::keyboard_holds(ctrl_c))
        halt_with_reason(use_wait_given_up, "the sysop gave up waiting for " + std::string(wait.name) +
                                                ", which another program had in use (Ctrl-C); nothing was changed");
}

}  // namespace rt
