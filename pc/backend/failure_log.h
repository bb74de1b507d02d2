#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "pc/backend/clock.h"

namespace pc::backend {

// Where a program says why it ended when nobody chose the end, for a sysop who does not
// watch the node's screen: an extra channel beside the screens, which stay as they are.
class FailureLog {
public:
    virtual ~FailureLog() = default;
    // One whole line, without its line end.
    virtual void write_line(std::string_view line) = 0;
};

// The one form of such a line: "2026-12-25 03:40:12 node 2 usered: what happened; what to
// do". Without a node the "node N " is left out; `program` is the name the program was
// started by, its directory dropped.
std::string failure_line(const DateTime& time, std::optional<int> node, std::string_view program,
                         std::string_view reason);

}  // namespace pc::backend
