#include "pc/backend/failure_log.h"

#include <cstdio>

namespace pc::backend {

std::string failure_line(const DateTime& time, std::optional<int> node, std::string_view program,
                         std::string_view reason) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", unsigned{time.year}, unsigned{time.month},
                  unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute}, unsigned{time.second});
    std::string line = stamp;
    if (node) line += "node " + std::to_string(*node) + " ";
    // A DOS path or a Linux one: the name is what follows the last separator.
    const size_t cut = program.find_last_of("/\\");
    line += program.substr(cut == std::string_view::npos ? 0 : cut + 1);
    line += ": ";
    line += reason;
    return line;
}

}  // namespace pc::backend
