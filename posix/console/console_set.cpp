/*
 * Forwards screens and beeps to every member console and takes keys from them one at a time,
 * storing none itself.
 */
#include "posix/console/console_set.h"

#include <algorithm>

namespace posix {

void ConsoleSet::present(const pc::backend::ScreenView& screen) {
    for (pc::backend::Console* member : members) member->present(screen);
}

bool ConsoleSet::next_key(uint16_t& key_word) {
    // Each call starts again at the first member, so later ones wait while it still has keys.
    for (pc::backend::Console* member : members)
        if (member->next_key(key_word)) return true;
    return false;
}

void ConsoleSet::beep() {
    for (pc::backend::Console* member : members) member->beep();
}

bool ConsoleSet::can_type() const {
    // An empty set gives false.
    return std::any_of(members.begin(), members.end(),
                       [](const pc::backend::Console* member) { return member->can_type(); });
}

}  // namespace posix
