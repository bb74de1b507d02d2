#include "posix/console/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace posix {

bool terminal_type_known(const std::string& type) {
    if (type.empty()) return false;
    TERMINAL* const current = cur_term;
    // With a status to fill in, a type that is not found is reported, not printed.
    int status = 0;
    const bool found = setupterm(type.c_str(), -1, &status) == OK;
    if (TERMINAL* const probed = cur_term; probed != current) {
        set_curterm(current);
        del_curterm(probed);
    }
    return found;
}

std::string terminal_type_or_default(const char* wanted) {
    if (wanted != nullptr && terminal_type_known(wanted)) return wanted;
    return default_terminal_type;
}

}  // namespace posix
