#pragma once
// What the line tests share: the caller's end of a descriptor, waits through the host's
// poll, and pseudo-terminal pairs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/codecs/line_options.h"
#include "posix/line/stream_line.h"

namespace line_test {

// A wait that would block for this long has failed to see its input.
constexpr int patient_ms = 5000;

// The system's clock until a test lets the end's time run out: from then on each look at
// it is a whole finish_ms after the one before, so that the end's wait for held output gives
// up at its next look instead of after that much real time.
class ClockThatRunsOut final : public pc::backend::Clock {
public:
    pc::backend::DateTime now() override { return system.now(); }
    uint64_t monotonic_ms() override { return system.monotonic_ms() + (skipped_ms += step_ms); }
    void run_out() { step_ms = posix::StreamLine::finish_ms; }

private:
    posix::SystemClock system;
    uint64_t step_ms = 0;
    uint64_t skipped_ms = 0;
};

// A line that passes the door's bytes as they are: the PC character set, DEL as DEL, no
// cursor home after a clear.
constexpr posix::LineOptions untranslated{.charset = posix::Charset::cp437, .delbs = false, .clearhome = false};

inline std::string text(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// What a telnet line offers its caller as soon as it connects: WILL ECHO, WILL SUPPRESS-GO-AHEAD,
// WILL BINARY, DO BINARY, DO SUPPRESS-GO-AHEAD.
inline const std::string telnet_offer = text({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3});

inline std::string pattern(size_t count, size_t start = 0) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((start + i) % 251);
    return bytes;
}

// Polled by the waiter's waits, both sides of the line, for as long as it is in scope.
struct Polled {
    posix::PollWaiter& waiter;
    posix::StreamLine& line;
    Polled(posix::PollWaiter& w, posix::StreamLine& l) : waiter(w), line(l) {
        waiter.add(line);
        waiter.add(line.output_source());
    }
    ~Polled() {
        waiter.remove(line.output_source());
        waiter.remove(line);
    }
    Polled(const Polled&) = delete;
    Polled& operator=(const Polled&) = delete;
};

// Everything the line holds for the program now.
inline std::string read_all(posix::StreamLine& line) {
    std::string got;
    uint8_t buffer[1000];
    for (size_t n; (n = line.read(buffer, sizeof buffer)) > 0;) got.append(reinterpret_cast<char*>(buffer), n);
    return got;
}

// Waits until the line holds `count` bytes for the program; three waits in a row that
// bring nothing mean nothing more is coming.
inline std::string receive(posix::PollWaiter& waiter, posix::StreamLine& line, size_t count) {
    std::string got = read_all(line);
    for (int idle = 0; got.size() < count && idle < 3;) {
        waiter.wait(patient_ms);
        const std::string more = read_all(line);
        idle = more.empty() ? idle + 1 : 0;
        got += more;
    }
    return got;
}

// Hands every byte to the line, waiting whenever it takes no more; three waits in a row
// after which it takes nothing mean it never will.
inline void send(posix::PollWaiter& waiter, posix::StreamLine& line, const std::string& bytes) {
    size_t taken = 0;
    for (int stalls = 0; taken < bytes.size() && stalls < 3;) {
        const size_t n = line.write(reinterpret_cast<const uint8_t*>(bytes.data()) + taken, bytes.size() - taken);
        taken += n;
        stalls = n == 0 ? stalls + 1 : 0;
        if (n == 0) waiter.wait(patient_ms);
    }
    waiter.wait(0);
}

// The caller's side of a descriptor.
inline void put(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += static_cast<size_t>(n);
    }
}

// Reads until `count` bytes, the end, or patient_ms without any.
inline std::string take(int fd, size_t count) {
    std::string got;
    char buffer[8192];
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, patient_ms) <= 0) break;
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// Nothing more to read right now.
inline bool quiet(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

// A pseudo-terminal pair as the test holds it: the master, and the slave's path.
struct PtyPair {
    int master = -1;
    std::string slave_path;

    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        char name[128];
        if (ptsname_r(master, name, sizeof name) == 0) slave_path = name;
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int open_slave() const { return ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }
    void close_master() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

// Two terminal settings are the same in every field a line could have changed.
inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace line_test
