#pragma once
#include <string>
#include <string_view>

namespace rt {

// A file as the messages that name one show it: the path as the host opens it, the
// components that exist in their own case, "/" between them. A missing component keeps the
// case it was typed in when it came from the command line, which the door's parse
// upper-cased (/P/srv/bbs/node9 shows node9, not NODE9); any other keeps the program's.
std::string host_path(std::string_view name);

// The same, then ": " and why the file cannot be used when the host knows it: "missing",
// "no directory node9 in /srv/bbs", "permission denied", "the disk is full"... When it was
// the file's lock file that failed: "/srv/kavro/users.lck, the lock file of
// /srv/kavro/users.dat: permission denied".
std::string host_path_and_cause(std::string_view name);

}  // namespace rt
