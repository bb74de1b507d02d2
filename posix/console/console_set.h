#pragma once
#include <cstdint>
#include <vector>

#include "pc/backend/console.h"

namespace posix {

// The sysop's consoles as one: the screen goes to each, keys come from all of them (in the
// order they were added), so that a terminal can join the consoles in the middle of a run,
// as a local call hands one over.
class ConsoleSet final : public pc::backend::Console {
public:
    // The set holds `console` by reference: it stays until the set is done with.
    void add(pc::backend::Console& console) { members.push_back(&console); }

    void present(const pc::backend::ScreenView& screen) override;
    bool next_key(uint16_t& key_word) override;
    void beep() override;
    bool can_type() const override;

private:
    std::vector<pc::backend::Console*> members;
};

}  // namespace posix
