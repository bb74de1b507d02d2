#include "posix/console/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace posix {
namespace {

// Runs `ask` while `type`'s description is curses' terminal, then puts back the terminal
// curses works on; false, without asking, when the database has no such type.
template <typename Ask>
bool with_type(const std::string& type, Ask ask) {
    if (type.empty()) return false;
    TERMINAL* const current = cur_term;
    // With a status to fill in, a type that is not found is reported, not printed.
    int status = 0;
    const bool found = setupterm(type.c_str(), -1, &status) == OK;
    if (found) ask();
    if (TERMINAL* const probed = cur_term; probed != current) {
        set_curterm(current);
        del_curterm(probed);
    }
    return found;
}

bool has_string(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

}  // namespace

bool terminal_type_known(const std::string& type) {
    return with_type(type, [] {});
}

std::string terminal_type_or_default(const char* wanted) {
    if (wanted != nullptr && terminal_type_known(wanted)) return wanted;
    return default_terminal_type;
}

std::string why_screen_not_drawn(const std::string& type) {
    std::string lack;
    with_type(type, [&lack] {
        const bool colors = tigetnum("colors") >= 8 && (has_string("setaf") || has_string("setf")) &&
                            (has_string("setab") || has_string("setb"));
        if (!has_string("cup"))
            lack = "\" cannot address the cursor";
        else if (!colors && !has_string("rev"))
            lack = "\" shows neither colours nor reverse video";
    });
    if (lack.empty()) return "";
    return "KAVRO_CONSOLE: the terminal type \"" + type + lack +
           ", so the sysop's screen is not drawn; set TERM or KAVRO_CONSOLE_TERM to a type that addresses the "
           "cursor and shows colours (xterm-256color, linux), or KAVRO_CONSOLE=none";
}

}  // namespace posix
