#pragma once
#include <string>
#include <string_view>

namespace rt {

// A file written to be put in another's place. Should the program stop with an error before
// `placed` is set, it is erased on the way out, so that no failed run leaves it behind; while
// it lives, a signal that ends the program (SIGINT, SIGTERM, SIGHUP) has the host erase it
// too. A kill -9 leaves it, as it leaves everything.
struct TemporaryFile {
    std::string name;
    bool placed = false;
    explicit TemporaryFile(std::string_view file_name);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();
};

}  // namespace rt
