#pragma once
#include <string_view>

namespace pc::backend {

// A batch program's plain account of what it did, for the sysop who reads it afterwards
// (a log of the run, the journal of a timer): the screens say the same to whoever watches,
// and go when the program ends. Lines are text of the PC character set, without line ends.
class RunRecord {
public:
    virtual ~RunRecord() = default;
    virtual void write_line(std::string_view line) = 0;
};

}  // namespace pc::backend
