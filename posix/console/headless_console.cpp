#include "posix/console/headless_console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace posix {

HeadlessConsole::~HeadlessConsole() { close_stream(); }

bool HeadlessConsole::open_keyboard(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = "KAVRO_KEYBOARD: cannot open " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) take_bytes(buffer, static_cast<size_t>(n));
        const int read_errno = errno;
        ::close(fd);
        if (n < 0) {
            error = "KAVRO_KEYBOARD: cannot read " + path + ": " + std::strerror(read_errno);
            return false;
        }
        return true;
    }
    stream_fd = fd;
    // With no writer a FIFO reads as ended and polls as hung up on every wait; our own
    // writer keeps it open between the script's writes.
    if (S_ISFIFO(st.st_mode)) fifo_writer_fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return true;
}

bool HeadlessConsole::next_key(uint16_t& key_word) {
    if (key_given || keys.empty()) return false;
    key_word = keys.front();
    keys.pop_front();
    key_given = true;
    return true;
}

// The machine took this wait's key, so it is reading: the next key goes out without delay.
bool HeadlessConsole::input_pending() const { return key_given && !keys.empty(); }

void HeadlessConsole::gather(short revents) {
    key_given = false;
    if (revents != 0 && stream_fd >= 0) read_stream();
}

void HeadlessConsole::take_bytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint16_t key_word = 0;
        if (key_file_byte(decoder, bytes[i], key_word)) keys.push_back(key_word);
    }
}

void HeadlessConsole::read_stream() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(stream_fd, buffer, sizeof buffer);
        if (n > 0) {
            take_bytes(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The end of a stream that is not ours to hold open, or a failure: no more keys.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) close_stream();
        return;
    }
}

void HeadlessConsole::close_stream() {
    if (stream_fd >= 0) ::close(stream_fd);
    if (fifo_writer_fd >= 0) ::close(fifo_writer_fd);
    stream_fd = fifo_writer_fd = -1;
}

}  // namespace posix
