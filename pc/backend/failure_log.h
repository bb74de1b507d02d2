#pragma once
#include <cstddef>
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

// The most of a text from outside (a setting, a path, a line of a file) that a line shows,
// and the most of a whole line.
constexpr size_t shown_value_limit = 200;
constexpr size_t shown_line_limit = 1000;

// A text as a line on a log or a terminal shows it, never obeys it: every control byte (C0,
// DEL, C1: raw, or as a UTF-8 code point U+0080-U+009F) and every byte that is not part of
// valid UTF-8 written out ("\e", "\n", "\a", "\x9b", "\u009b"), so that nothing in it
// steers a terminal and it stays one line. A text longer than `limit` bytes is cut at a
// character there and marked with its length: "...(10240 bytes)".
std::string shown_text(std::string_view text, size_t limit = shown_line_limit);

}  // namespace pc::backend
