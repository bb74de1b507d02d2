#include "posix/process/erase_on_signal.h"

#include <unistd.h>

#include <array>
#include <cstring>

#include "posix/process/fatal_signals.h"

namespace posix {
namespace {

// The handler reaches only static storage: the path is there before it is registered, and
// stays until it is not.
std::array<char, 4096> erased_path{};

void erase_file() { ::unlink(erased_path.data()); }

}  // namespace

void erase_on_fatal_signals(const std::string& path) {
    stop_restoring_on_fatal_signals(Restorer::temporary_file);
    // A path longer than the system takes cannot have been created either.
    if (path.empty() || path.size() >= erased_path.size()) return;
    std::memcpy(erased_path.data(), path.c_str(), path.size() + 1);
    restore_on_fatal_signals(Restorer::temporary_file, erase_file);
}

}  // namespace posix
