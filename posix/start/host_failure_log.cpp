#include "posix/start/host_failure_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "posix/codecs/cp437.h"
#include "posix/start/log_file.h"

namespace posix {
namespace {

// The whole text in one write(), tried again when a signal interrupts it; false, why in
// errno, when not all of it was written.
bool write_whole(int fd, const std::string& text) {
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    // Short only when the disk is full or the file at its largest, which the next write says.
    if (n >= 0 && static_cast<size_t>(n) < text.size()) return write_whole(fd, text.substr(static_cast<size_t>(n)));
    return n >= 0;
}

using pc::backend::shown_text;

}  // namespace

HostFailureLog::~HostFailureLog() {
    if (log_fd >= 0) ::close(log_fd);
}

void HostFailureLog::add_caller_file(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) caller_files.emplace_back(st.st_dev, st.st_ino);
}

void HostFailureLog::add_caller_file(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) == 0) caller_files.emplace_back(st.st_dev, st.st_ino);
}

void HostFailureLog::hold_error_output() { holding = true; }

void HostFailureLog::release_error_output() {
    holding = false;
    if (!held.empty()) write_whole(error_fd, held);
    held.clear();
}

bool HostFailureLog::error_output_is_caller() const {
    struct stat st {};
    // Standard error that is closed has nobody to tell.
    if (::fstat(error_fd, &st) != 0) return true;
    // Device and inode together identify the file, so a duplicate descriptor with another number
    // still matches.
    return std::ranges::find(caller_files, std::pair{st.st_dev, st.st_ino}) != caller_files.end();
}

void HostFailureLog::to_error_output(std::string_view line) {
    if (error_output_is_caller()) return;
    const std::string text = shown_text(line) + "\n";
    if (holding)
        held += text;
    else
        write_whole(error_fd, text);
}

void HostFailureLog::write_notice(std::string_view line) {
    if (error_output_is_caller() || (holding && ::isatty(error_fd) == 1)) return;
    write_whole(error_fd, shown_text(cp437_to_utf8(line)) + "\n");
}

void HostFailureLog::write_host_line(std::string_view line) { write_whole(error_fd, shown_text(line) + "\n"); }

void HostFailureLog::write_line(std::string_view line) {
    to_error_output(line);
    if (path.empty()) return;
    if (!log_tried) {
        log_tried = true;
        std::string why;
        log_fd = open_log_file(path, why);
        if (log_fd < 0) to_error_output("KAVRO_LOG: cannot open " + path + ": " + why);
    }
    if (log_fd < 0) return;
    if (!write_whole(log_fd, shown_text(line) + "\n")) {
        const int error = errno;
        // Said once: the lines after it go to standard error alone.
        ::close(std::exchange(log_fd, -1));
        to_error_output("KAVRO_LOG: cannot write " + path + ": " + std::strerror(error));
    }
}

}  // namespace posix
