/*
 * Turns the name a program uses for a file into the text a message shows for it. The host is asked
 * for its path, the place where the first missing component starts and the cause. Existing
 * components keep the host's spelling, while missing ones are respelled from the command line
 * where it matches. Both public functions go through shown(), and the second then puts the cause
 * into words.
 */
#include "runtime/host_path.h"

#include <algorithm>
#include <vector>

#include "pc/host.h"
#include "runtime/command_line.h"
#include "runtime/upper_case.h"

namespace rt {
namespace {

namespace dos = pc::backend;

bool separator(char c) { return c == '\\' || c == '/'; }

// `name` with the case of the command line put back where it begins with the end of an
// argument as upper-cased: the drop files of /P/srv/bbs/node9 are named /SRV/BBS/NODE9\...,
// whose first part was typed /srv/bbs/node9. Only whole components count, and of two
// arguments the one that gives more.
std::string as_typed(std::string_view name) {
    std::string typed_part;
    // The part of the name matched so far. The inner loop stops once a tail would be no longer
    // than this, so a later match replaces an earlier one only when it is strictly longer.
    size_t length = 0;
    for (int i = 1; i <= param_count(); ++i) {
        const Text typed = param_str(i);
        const Text upper = upper_case(typed);
        // The first start that matches gives this argument's longest tail. For /P/srv/bbs/node9
        // and the name /SRV/BBS/NODE9\USERS.DAT that is start 2 and length 14, so the result is
        // /srv/bbs/node9 followed by \USERS.DAT.
        for (size_t start = 0; start + length < upper.size(); ++start) {
            const std::string_view tail = upper.view().substr(start);
            // Without this an argument ending in /NODE would respell the beginning of /NODE9.
            const bool whole = tail.size() == name.size() || separator(tail.back()) ||
                               (tail.size() < name.size() && separator(name[tail.size()]));
            if (name.starts_with(tail) && whole) {
                // The offset was found in the upper-cased text, so this relies on upper-casing
                // keeping every character in its place.
                typed_part = typed.view().substr(start);
                length = tail.size();
                break;
            }
        }
    }
    return typed_part + std::string(name.substr(length));
}

// A DOS name's components, its drive left out.
std::vector<std::string_view> components_of(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    std::vector<std::string_view> components;
    for (size_t i = 0; i < name.size();) {
        // With no separator left, end becomes the name's size and the loop finishes. A leading or
        // doubled separator gives end == i and adds no component.
        const size_t end = std::min(name.find_first_of("\\/", i), name.size());
        if (end > i) components.push_back(name.substr(i, end - i));
        i = end + 1;
    }
    return components;
}

dos::HostFile shown(std::string_view name) {
    dos::HostFile file = pc::files().host_file(name);
    if (file.missing_at == std::string::npos) return file;
    const std::string typed = as_typed(name);
    if (file.cause == dos::HostCause::no_drive) {
        file.path = typed;
        return file;
    }
    // The missing components are the name's last ones, in the name's spelling.
    const std::vector<std::string_view> components = components_of(typed);
    // For /srv/bbs/NODE9/USERS.DAT with missing_at 9 this is 2: the path is cut to /srv/bbs/ and
    // the last two typed components are appended.
    const size_t missing = components_of(std::string_view(file.path).substr(file.missing_at)).size();
    // Keeps the unsigned subtraction below from wrapping; the host's own spelling then stands.
    if (missing > components.size()) return file;
    file.path.resize(file.missing_at);
    for (size_t i = components.size() - missing; i < components.size(); ++i) {
        if (file.path.size() > file.missing_at) file.path += '/';
        file.path += components[i];
    }
    return file;
}

// Where the first missing component was looked for.
std::string directory_of_missing(const dos::HostFile& file) {
    // At 0 nothing precedes the missing component, so it was looked for in the current directory;
    // at 1 only the root slash does. Otherwise the slash before it is cut off: 9 in /srv/bbs/node9
    // gives /srv/bbs.
    if (file.missing_at == 0) return ".";
    return file.missing_at == 1 ? "/" : file.path.substr(0, file.missing_at - 1);
}

std::string cause_text(const dos::HostFile& file) {
    switch (file.cause) {
        case dos::HostCause::unknown: return "";
        case dos::HostCause::missing_file: return "missing";
        case dos::HostCause::missing_directory: {
            // Names only the first missing component, even when others follow it.
            const size_t end = std::min(file.path.find('/', file.missing_at), file.path.size());
            return "no directory " + file.path.substr(file.missing_at, end - file.missing_at) + " in " +
                   directory_of_missing(file);
        }
        case dos::HostCause::not_a_directory: return directory_of_missing(file) + " is not a directory";
        case dos::HostCause::no_drive: {
            // For this cause shown() has put the typed name into the path, so the drive letter may
            // be in lower case.
            const char drive = upper_case(file.path.empty() ? '?' : file.path[0]);
            return std::string("drive ") + drive + ": stands for no directory (" +
                   pc::host_setting(dos::HostSetting::drive_root, drive - 'A') + ")";
        }
        case dos::HostCause::is_a_directory: return "a directory, not a file";
        case dos::HostCause::permission_denied: return "permission denied";
        case dos::HostCause::read_only: return "read-only file system";
        case dos::HostCause::disk_full: return "the disk is full";
        case dos::HostCause::io_error: return "input/output error";
        case dos::HostCause::too_many_open_files: return "too many open files";
        case dos::HostCause::symbolic_link: return "a symbolic link, which is not followed";
        case dos::HostCause::not_a_regular_file: return "not a regular file";
        case dos::HostCause::open_to_outsiders: return "users who may not write the file it locks may open it";
    }
    return "";
}

}  // namespace

std::string host_path(std::string_view name) { return shown(name).path; }

std::string host_path_and_cause(std::string_view name) {
    const dos::HostFile file = shown(name);
    const std::string cause = cause_text(file);
    const std::string path = file.lock_file.empty() ? file.path : file.lock_file + ", the lock file of " + file.path;
    // An unknown cause has an empty text, and the path then stands without a colon.
    return cause.empty() ? path : path + ": " + cause;
}

}  // namespace rt
