#include "posix/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

namespace posix {

namespace dos = pc::backend;

struct HostName {
    int error = dos::dos_ok;
    std::string path;     // for the system calls
    bool exists = false;  // the last component is there, in some case
};

namespace {

constexpr int first_handle = 5;  // 0-4 are the standard devices on DOS

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool separator(char c) { return c == '\\' || c == '/'; }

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
    if (::lstat(join(directory, component).c_str(), &st) == 0) return component;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (same_folded(candidate, component) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

// Every directory on the way must exist; the last component may be missing, and then keeps
// the caller's spelling so that a file created under it gets the name as given. `root`, when
// not empty, is where the name starts instead of the current or root directory.
HostName resolve(std::string_view name, const std::string& root) {
    HostName result;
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
    const bool absolute = !name.empty() && separator(name[0]);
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
        const std::optional<std::string> entry = find_entry(result.path, components[i]);
        if (i + 1 == components.size()) {
            result.exists = entry.has_value();
            result.path = join(result.path, entry.value_or(components[i]));
        } else {
            struct stat st;
            if (!entry || ::stat(join(result.path, *entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                result.error = dos::dos_path_not_found;
                return result;
            }
            result.path = join(result.path, *entry);
        }
    }
    return result;
}

std::string parent_directory(const std::string& path) {
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

int sync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return dos_error(errno);
    const int result = ::fsync(fd) == 0 ? dos::dos_ok : dos_error(errno);
    ::close(fd);
    return result;
}

// The new file takes the place of the old one for everyone who used it: a purge run by root
// or by another account must not leave the nodes' account a file it can no longer write.
// Giving the file away needs privilege; without it the group is still tried, and a file
// that cannot be given over keeps ours rather than failing the replacement.
void take_over_access(const std::string& path, const std::string& replaced) {
    struct stat old_file;
    if (::stat(replaced.c_str(), &old_file) != 0) return;
    if (::chown(path.c_str(), old_file.st_uid, old_file.st_gid) != 0) {
        const int ignored = ::chown(path.c_str(), static_cast<uid_t>(-1), old_file.st_gid);
        static_cast<void>(ignored);
    }
    ::chmod(path.c_str(), old_file.st_mode & 0777);
}

// Renames without ever replacing `to`: a file system without the no-replace flag gets a
// hard link, which fails when the name is taken, and then the old name goes.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return dos::dos_ok;
    if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? dos::dos_access_denied : dos_error(errno);
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? dos::dos_access_denied : dos_error(errno);
    if (::unlink(from.c_str()) == 0) return dos::dos_ok;
    const int error = dos_error(errno);
    ::unlink(to.c_str());
    return error;
}

// A read or write on a handle we hold fails with EBADF only when the handle was opened
// without that access, which DOS reports as access denied.
int transfer_error(int error_number) {
    return error_number == EBADF ? dos::dos_access_denied : dos_error(error_number);
}

}  // namespace

int dos_error(int error_number) {
    switch (error_number) {
        case ENOENT: return dos::dos_file_not_found;
        case ENOTDIR:
        case ENAMETOOLONG: return dos::dos_path_not_found;
        case EMFILE:
        case ENFILE: return dos::dos_too_many_open_files;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case ENOTEMPTY: return dos::dos_access_denied;
        case EBADF: return dos::dos_invalid_handle;
        case EXDEV: return dos::dos_not_same_device;
        case EEXIST: return dos::dos_file_exists;
        default: return dos::dos_general_failure;
    }
}

PosixFileSystem::PosixFileSystem(DriveRoots roots) : drive_roots(std::move(roots)) {}

HostName PosixFileSystem::host_name(std::string_view name) const {
    const char drive = name.size() >= 2 && name[1] == ':' ? fold(name[0]) : '\0';
    if (drive < 'a' || drive > 'z') return resolve(name, "");
    const std::string& root = drive_roots[static_cast<size_t>(drive - 'a')];
    if (root.empty()) return {dos::dos_invalid_drive, "", false};
    return resolve(name.substr(2), root);
}

PosixFileSystem::~PosixFileSystem() {
    for (int fd : descriptors)
        if (fd >= 0) ::close(fd);
}

int PosixFileSystem::add_handle(int fd) {
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (descriptors[i] < 0) {
            descriptors[i] = fd;
            return first_handle + static_cast<int>(i);
        }
    descriptors.push_back(fd);
    return first_handle + static_cast<int>(descriptors.size() - 1);
}

int PosixFileSystem::descriptor(int handle) const {
    const int slot = handle - first_handle;
    if (slot < 0 || static_cast<size_t>(slot) >= descriptors.size()) return -1;
    return descriptors[static_cast<size_t>(slot)];
}

int PosixFileSystem::open(std::string_view name, uint8_t mode, int& handle) {
    static constexpr int access_flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const int access = mode & 7;
    if (access > 2) return dos::dos_invalid_access_code;
    const HostName host = host_name(name);
    if (host.error) return host.error;
    if (!host.exists) return dos::dos_file_not_found;
    const int fd = ::open(host.path.c_str(), access_flags[access] | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return dos_error(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return dos::dos_access_denied;  // DOS opens no directory as a file
    }
    handle = add_handle(fd);
    return dos::dos_ok;
}

int PosixFileSystem::create(std::string_view name, int& handle) {
    const HostName host = host_name(name);
    if (host.error) return host.error;
    const int fd = ::open(host.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return dos_error(errno);
    handle = add_handle(fd);
    return dos::dos_ok;
}

int PosixFileSystem::read(int handle, void* buffer, size_t count, size_t& done) {
    done = 0;
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    while (done < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return transfer_error(errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return dos::dos_ok;
}

int PosixFileSystem::write(int handle, const void* buffer, size_t count, size_t& done) {
    done = 0;
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    while (done < count) {
        const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A full disk is a short write on DOS, not an error.
        if (n < 0 && (errno == ENOSPC || errno == EFBIG)) break;
        if (n < 0) return transfer_error(errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return dos::dos_ok;
}

int PosixFileSystem::seek(int handle, uint64_t position) {
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return dos_error(errno);
    return dos::dos_ok;
}

int PosixFileSystem::size(int handle, uint64_t& bytes) {
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    struct stat st;
    if (::fstat(fd, &st) != 0) return dos_error(errno);
    bytes = static_cast<uint64_t>(st.st_size);
    return dos::dos_ok;
}

int PosixFileSystem::flush(int handle) {
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    return ::fsync(fd) == 0 ? dos::dos_ok : dos_error(errno);
}

int PosixFileSystem::close(int handle) {
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    descriptors[static_cast<size_t>(handle - first_handle)] = -1;
    // After EINTR the descriptor is gone all the same on Linux.
    if (::close(fd) != 0 && errno != EINTR) return dos_error(errno);
    return dos::dos_ok;
}

int PosixFileSystem::erase(std::string_view name) {
    const HostName host = host_name(name);
    if (host.error) return host.error;
    if (!host.exists) return dos::dos_file_not_found;
    return ::unlink(host.path.c_str()) == 0 ? dos::dos_ok : dos_error(errno);
}

int PosixFileSystem::rename(std::string_view from, std::string_view to) {
    const HostName source = host_name(from);
    if (source.error) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    // A case variant of `to` resolves to that entry, so the no-replace rename refuses it too.
    const HostName target = host_name(to);
    if (target.error) return target.error;
    return rename_no_replace(source.path, target.path);
}

int PosixFileSystem::link(std::string_view from, std::string_view to) {
    const HostName source = host_name(from);
    if (source.error) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    // As with rename, a case variant of `to` resolves to that entry and is refused.
    const HostName target = host_name(to);
    if (target.error) return target.error;
    if (::link(source.path.c_str(), target.path.c_str()) == 0) return dos::dos_ok;
    return errno == EEXIST ? dos::dos_access_denied : dos_error(errno);
}

int PosixFileSystem::replace(std::string_view from, std::string_view to) {
    const HostName source = host_name(from);
    if (source.error) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    const HostName target = host_name(to);
    if (target.error) return target.error;
    if (target.exists) take_over_access(source.path, target.path);
    // The data must be on disk before the name points at it, and the new name before we
    // report success.
    if (const int error = sync_path(source.path, 0)) return error;
    if (::rename(source.path.c_str(), target.path.c_str()) != 0) return dos_error(errno);
    const std::string target_directory = parent_directory(target.path);
    if (const int error = sync_path(target_directory, O_DIRECTORY)) return error;
    const std::string source_directory = parent_directory(source.path);
    if (source_directory != target_directory) return sync_path(source_directory, O_DIRECTORY);
    return dos::dos_ok;
}

namespace {

dos::FileIdentity identity_of(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

int PosixFileSystem::identify(std::string_view name, dos::FileIdentity& identity) {
    const HostName host = host_name(name);
    if (host.error) return host.error;
    if (!host.exists) return dos::dos_file_not_found;
    struct stat st;
    if (::stat(host.path.c_str(), &st) != 0) return dos_error(errno);
    identity = identity_of(st);
    return dos::dos_ok;
}

int PosixFileSystem::identify(int handle, dos::FileIdentity& identity) {
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    struct stat st;
    if (::fstat(fd, &st) != 0) return dos_error(errno);
    identity = identity_of(st);
    return dos::dos_ok;
}

int PosixFileSystem::lock(int handle, uint64_t start, uint64_t length, dos::LockKind kind) {
    const int fd = descriptor(handle);
    if (fd < 0) return dos::dos_invalid_handle;
    struct flock request = {};
    request.l_type = kind == dos::LockKind::exclusive ? F_WRLCK : kind == dos::LockKind::shared ? F_RDLCK : F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(start);
    request.l_len = static_cast<off_t>(length);
    if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return dos::dos_ok;
    if (errno == EAGAIN || errno == EACCES) return dos::dos_lock_violation;
    // A lock of a kind the open's access does not allow.
    if (errno == EBADF) return dos::dos_access_denied;
    return dos_error(errno);
}

pc::backend::EntryKind PosixFileSystem::find(std::string_view name) {
    const HostName host = host_name(name);
    if (host.error || !host.exists) return dos::EntryKind::none;
    struct stat st;
    if (::stat(host.path.c_str(), &st) != 0) return dos::EntryKind::none;
    return S_ISDIR(st.st_mode) ? dos::EntryKind::directory : dos::EntryKind::file;
}

}  // namespace posix
