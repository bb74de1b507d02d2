#pragma once
#include <string>
#include <string_view>

#include "posix/files/file_system.h"

namespace posix {

// A DOS name as the host's system calls take it.
struct HostName {
    pc::backend::DosError error =
        pc::backend::dos_ok;  // dos_path_not_found past a missing directory, or dos_invalid_drive
    // Every component that exists in its own case; from the first that is missing on, the
    // rest as given, so that a file created under the name gets it as given.
    std::string path;
    bool exists = false;                    // the last component is there, in some case
    size_t missing_at = std::string::npos;  // where in `path` the first missing component starts
};

// Every component is matched case-insensitively (ASCII) against its directory; "\" and "/"
// both separate components and a leading one starts at the root. "C:" leads to the
// directory the drive roots give C, matched as written. A missing last component is no
// error; a directory on the way that is missing, or is no directory, is dos_path_not_found.
HostName resolve_name(std::string_view name, const DriveRoots& drive_roots);

// The directory a host path's last component is in: "." for a bare name, "/" at the root.
std::string parent_directory(const std::string& path);

}  // namespace posix
