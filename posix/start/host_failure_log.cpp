#include "posix/start/host_failure_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/codecs/cp437.h"

namespace posix {
namespace {

// The whole text in one write(), tried again when a signal interrupts it.
void write_whole(int fd, const std::string& text) {
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
}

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
    return std::ranges::find(caller_files, std::pair{st.st_dev, st.st_ino}) != caller_files.end();
}

void HostFailureLog::to_error_output(const std::string& text) {
    if (error_output_is_caller()) return;
    if (holding)
        held += text;
    else
        write_whole(error_fd, text);
}

void HostFailureLog::write_notice(std::string_view line) {
    if (error_output_is_caller() || (holding && ::isatty(error_fd) == 1)) return;
    write_whole(error_fd, cp437_to_utf8(line) + "\n");
}

void HostFailureLog::write_line(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    to_error_output(text);
    if (path.empty()) return;
    if (!log_tried) {
        log_tried = true;
        log_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (log_fd < 0) {
            const int error = errno;
            to_error_output("KAVRO_LOG: cannot open " + path + ": " + std::strerror(error) + "\n");
        }
    }
    if (log_fd >= 0) write_whole(log_fd, text);
}

}  // namespace posix
