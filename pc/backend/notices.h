#pragma once
#include <string_view>

namespace pc::backend {

// What a program says while it runs, for whoever started it (a sysop at a shell, a BBS's
// event, a timer's journal): that it waits, and for what. Neither a failure (the failure
// log) nor the account of what it did (the run record); its screen says the same. Each line
// goes as it is said: text of the PC character set, without its line end.
class Notices {
public:
    virtual ~Notices() = default;
    virtual void write_notice(std::string_view line) = 0;
};

}  // namespace pc::backend
