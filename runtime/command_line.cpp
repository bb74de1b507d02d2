/*
 * Holds one process-wide copy of the command line, which the count and lookup functions read.
 */
#include "runtime/command_line.h"

#include <utility>

namespace rt {
namespace {

std::vector<std::string> command_line;

}  // namespace

void set_command_line(std::vector<std::string> words) { command_line = std::move(words); }

// Until words are set the count is 0, not -1.
int param_count() { return command_line.empty() ? 0 : static_cast<int>(command_line.size()) - 1; }

Text param_str(int i) {
    if (i < 0 || static_cast<size_t>(i) >= command_line.size()) return Text{};
    return Text(command_line[static_cast<size_t>(i)]);
}

}  // namespace rt
