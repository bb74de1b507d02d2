/*
 * Turns DOS names into host paths by walking the file system one component at a time. The drive
 * prefix, if there is one, picks the starting directory; the rest is split at separators, and each
 * piece is looked up in the directory reached so far and appended in the spelling found there. The
 * walk ends at the first piece that is missing or cannot be entered. Nothing is cached, so a
 * result describes the directories only as they were during the lookup.
 */
#include "posix/files/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

namespace posix {
namespace {

namespace dos = pc::backend;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool separator(char c) { return c == '\\' || c == '/'; }

// An empty directory means the current one, so the result stays relative. An empty entry leaves a
// trailing separator, "games" giving "games/", which resolve() uses to measure where the next
// component starts.
std::string join(const std::string& directory, std::string_view entry) {
    if (directory.empty()) return std::string(entry);
    if (directory == "/") return "/" + std::string(entry);
    return directory + "/" + std::string(entry);
}

// The entry of `directory` that `component` names: the exact spelling when it exists, else
// the first case variant in byte order, so that the choice does not depend on the
// directory's order.
std::optional<std::string> find_entry(const std::string& directory, const std::string& component) {
    if (component == "." || component == "..") return component;
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
    if (::lstat(join(directory, component).c_str(), &st) == 0) return component;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        // For "readme" with both "Readme" and "README" present, "README" wins, as 'E' sorts before
        // 'e'.
        if (same_folded(candidate, component) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> components_of(std::string_view name) {
    std::vector<std::string> components;
    for (size_t i = 0; i < name.size();) {
        if (separator(name[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < name.size() && !separator(name[end])) ++end;
        components.emplace_back(name.substr(i, end - i));
        i = end;
    }
    return components;
}

// `root`, when not empty, is where the name starts instead of the current or root directory.
HostName resolve(std::string_view name, const std::string& root) {
    HostName result;
    const std::vector<std::string> components = components_of(name);
    const bool absolute = !name.empty() && separator(name[0]);
    // A drive's root takes precedence over a leading separator, so "C:\X" and "C:X" lead to the
    // same place.
    result.path = !root.empty() ? root : absolute ? "/" : "";
    if (components.empty()) {  // the root directory, or no name at all
        if (result.path.empty()) {
            result.error = dos::dos_file_not_found;
            return result;
        }
        result.exists = true;
        return result;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        const std::optional<std::string> entry = find_entry(result.path, components[i]);
        if (entry && (last || is_directory(join(result.path, *entry)))) {
            result.path = join(result.path, *entry);
            continue;
        }
        // What follows a component that is not there, or is no directory, keeps the
        // caller's spelling.
        size_t rest = i;
        // An entry found here is a non-directory with more components after it: it keeps its real
        // spelling, and the missing part starts behind it.
        if (entry) {
            result.path = join(result.path, *entry);
            ++rest;
        }
        // With "games" resolved this is 6, the offset just past "games/"; with an empty path it is
        // 0.
        result.missing_at = join(result.path, "").size();
        for (; rest < components.size(); ++rest) result.path = join(result.path, components[rest]);
        if (!last) result.error = dos::dos_path_not_found;
        return result;
    }
    result.exists = true;
    return result;
}

}  // namespace

HostName resolve_name(std::string_view name, const DriveRoots& drive_roots) {
    // A prefix outside A to Z, as in "1:x", is no drive, and the whole name is resolved as an
    // ordinary one.
    const char drive = name.size() >= 2 && name[1] == ':' ? fold(name[0]) : '\0';
    if (drive < 'a' || drive > 'z') return resolve(name, "");
    const std::string& root = drive_roots[static_cast<size_t>(drive - 'a')];
    if (root.empty()) return {dos::dos_invalid_drive, std::string(name), false, 0};
    return resolve(name.substr(2), root);
}

std::string parent_directory(const std::string& path) {
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace posix
