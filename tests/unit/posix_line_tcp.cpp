#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/line/tcp_line.h"
#include "posix_line_helpers.h"

namespace {

using posix::TcpLine;

// A wait that would block for this long has failed to see its input.
constexpr uint32_t patient_ms = 5000;

// The caller's end: a plain blocking socket.
struct Client {
    int fd = -1;

    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { close(); }

    // Connects to `host` (an address literal) at `port`; false when it is refused.
    bool connect(const char* host, uint16_t port, int receive_buffer = 0) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0) return false;
        fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connecting, so that the window the caller offers stays small.
        if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        const bool connected = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
        freeaddrinfo(found);
        return connected;
    }

    void send_all(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << std::strerror(errno);
            sent += static_cast<size_t>(n);
        }
    }

    // Reads until `count` bytes or the end of the connection; a read that sees nothing for
    // patient_ms gives up.
    std::string receive(size_t count) const {
        std::string got;
        char buffer[8192];
        while (got.size() < count) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, patient_ms) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    // True when the line closed its end: the next read is the end of the stream.
    bool sees_end() const {
        pollfd p{fd, POLLIN, 0};
        char byte;
        return poll(&p, 1, patient_ms) == 1 && ::recv(fd, &byte, 1, 0) == 0;
    }

    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Closes with a reset instead of the orderly end.
    void reset() {
        const linger abort_at_once{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_at_once, sizeof abort_at_once);
        close();
    }
};

// Polled by the waiter's waits for as long as it is in scope.
struct Polled {
    posix::PollWaiter& waiter;
    posix::WaitSource& source;
    Polled(posix::PollWaiter& w, posix::WaitSource& s) : waiter(w), source(s) { waiter.add(source); }
    ~Polled() { waiter.remove(source); }
};

std::string pattern(size_t count, size_t start = 0) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((start + i) % 251);
    return bytes;
}

std::string read_all(TcpLine& line) {
    std::string got;
    uint8_t buffer[1000];
    for (size_t n; (n = line.read(buffer, sizeof buffer)) > 0;) got.append(reinterpret_cast<char*>(buffer), n);
    return got;
}

class TcpLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(line.listen("127.0.0.1", 0, error)) << error;
        ASSERT_NE(line.port(), 0);
        waiter.add(line);
    }
    void TearDown() override { waiter.remove(line); }

    // A caller waiting in the backlog, then the port opened: the line takes it.
    void connect_caller(int receive_buffer = 0) {
        ASSERT_TRUE(client.connect("127.0.0.1", line.port(), receive_buffer));
        line.set_dtr(true);
        ASSERT_TRUE(line.carrier());
    }

    void write_all(const std::string& bytes) {
        size_t taken = 0;
        while (taken < bytes.size()) {
            const size_t n = line.write(reinterpret_cast<const uint8_t*>(bytes.data()) + taken, bytes.size() - taken);
            taken += n;
            if (n == 0) waiter.wait(patient_ms);
        }
    }

    line_test::ClockThatRunsOut clock;
    posix::PollWaiter waiter;
    TcpLine line{clock, line_test::untranslated};
    Client client;
};

TEST_F(TcpLineTest, TakesItsCallerOnlyWhenThePortIsOpened) {
    ASSERT_TRUE(client.connect("127.0.0.1", line.port()));
    // The caller waits in the backlog: no carrier, and the listener is not polled, so the
    // waiting connection cannot make every wait return at once.
    EXPECT_FALSE(line.carrier());
    EXPECT_FALSE(line.clear_to_send());
    EXPECT_EQ(line.wait_fd(), -1);
    const uint8_t lost[] = {'x', 'y'};
    EXPECT_EQ(line.write(lost, 2), 2u);  // nobody to send to: gone
    EXPECT_EQ(line.held_output(), 0u);
    line.set_dtr(false);  // before the caller came: nothing to hang up
    EXPECT_FALSE(line.carrier());

    line.set_dtr(true);
    EXPECT_TRUE(line.carrier());
    EXPECT_TRUE(line.clear_to_send());
    const int fd = line.wait_fd();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    EXPECT_NE(nodelay, 0);
    EXPECT_EQ(line.wait_events(), POLLIN);

    line.set_dtr(true);  // a second open keeps the call
    EXPECT_TRUE(line.carrier());
    EXPECT_EQ(line.wait_fd(), fd);
    // One caller: nobody listens any more.
    Client second;
    EXPECT_FALSE(second.connect("127.0.0.1", line.port()));
    // Nothing was sent before the call was taken.
    line.set_dtr(false);
    EXPECT_TRUE(client.sees_end());
}

// Opening the port leaves the line answering: the host's waits poll the listener, and the
// one that sees the caller connect takes it.
TEST_F(TcpLineTest, AnOpenedPortAwaitsItsCallerInTheWaits) {
    line.set_dtr(true);
    EXPECT_TRUE(line.awaiting_caller());
    EXPECT_FALSE(line.carrier());
    EXPECT_GE(line.wait_fd(), 0);
    EXPECT_EQ(line.wait_events(), POLLIN);
    std::thread caller([this] {
        poll(nullptr, 0, 100);  // the wait is blocking, most likely
        EXPECT_TRUE(client.connect("127.0.0.1", line.port()));
    });
    waiter.wait(patient_ms);
    caller.join();
    EXPECT_FALSE(line.awaiting_caller());
    EXPECT_TRUE(line.carrier());
    Client second;
    EXPECT_FALSE(second.connect("127.0.0.1", line.port()));
}

// What the sysop's screen says while the line awaits its caller: the address as given and
// the port as bound.
TEST(TcpLineAddress, IsTheHostAsGivenAndThePortAsBound) {
    posix::SystemClock clock;
    for (const std::string host : {"127.0.0.1", "0.0.0.0", "::1"}) {
        SCOPED_TRACE(host);
        TcpLine line(clock, line_test::untranslated);
        std::string error;
        if (!line.listen(host, 0, error)) {
            // A machine without IPv6 cannot listen on ::1.
            EXPECT_EQ(host, "::1") << error;
            continue;
        }
        const std::string shown = host == "::1" ? "[::1]" : host;
        EXPECT_EQ(line.caller_address(), "tcp " + shown + ":" + std::to_string(line.port()));
    }
}

TEST_F(TcpLineTest, BytesBothWaysThroughTheWaits) {
    connect_caller();
    const std::string every_byte = pattern(256 * 3);
    client.send_all(every_byte);
    std::string got;
    for (int i = 0; i < 100 && got.size() < every_byte.size(); ++i) {
        waiter.wait(patient_ms);
        got += read_all(line);
    }
    EXPECT_EQ(got, every_byte);

    // A key's echo: one byte held until the next wait hands it to the system.
    const uint8_t echo = 'k';
    EXPECT_EQ(line.write(&echo, 1), 1u);
    EXPECT_EQ(line.held_output(), 1u);
    EXPECT_EQ(line.wait_events(), POLLIN | POLLOUT);
    waiter.wait(0);
    EXPECT_EQ(line.held_output(), 0u);
    EXPECT_EQ(line.wait_events(), POLLIN);
    EXPECT_EQ(client.receive(1), "k");

    const std::string screen = pattern(3000, 7);
    write_all(screen);
    waiter.wait(0);
    EXPECT_EQ(client.receive(screen.size()), screen);
}

TEST_F(TcpLineTest, PassingAFewKilobytesSendsAtOnce) {
    connect_caller();
    const std::string below = pattern(TcpLine::send_at_once - 1);
    EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>(below.data()), below.size()), below.size());
    EXPECT_EQ(line.held_output(), below.size());
    const uint8_t one_more = 'z';
    EXPECT_EQ(line.write(&one_more, 1), 1u);
    EXPECT_EQ(line.held_output(), 0u);  // no wait came between
    EXPECT_EQ(client.receive(below.size() + 1), below + "z");
}

TEST_F(TcpLineTest, SpeedIsOnlyRecorded) {
    connect_caller();
    line.set_speed(38400);
    EXPECT_EQ(line.speed(), 38400u);
    line.set_speed(115200);
    EXPECT_EQ(line.speed(), 115200u);
    EXPECT_TRUE(line.carrier());
}

TEST_F(TcpLineTest, CallerWhoLeavesDropsCarrierWithinOneWait) {
    const struct {
        const char* how;
        bool reset;
    } cases[] = {{"closes", false}, {"resets", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TcpLine other{clock, line_test::untranslated};
        std::string error;
        ASSERT_TRUE(other.listen("127.0.0.1", 0, error)) << error;
        const Polled polled(waiter, other);
        Client caller;
        ASSERT_TRUE(caller.connect("127.0.0.1", other.port()));
        other.set_dtr(true);
        caller.send_all("bye");
        waiter.wait(patient_ms);
        ASSERT_TRUE(other.carrier());
        const uint8_t unsent[] = {'a', 'b', 'c'};
        other.write(unsent, sizeof unsent);

        if (c.reset)
            caller.reset();
        else
            caller.close();
        waiter.wait(patient_ms);
        EXPECT_FALSE(other.carrier());
        EXPECT_FALSE(other.clear_to_send());
        EXPECT_EQ(other.wait_fd(), -1);  // a dead socket never makes a wait spin
        EXPECT_EQ(other.held_output(), 0u);
        EXPECT_EQ(read_all(other), "bye");  // what came before the hang-up stays to be read
        EXPECT_EQ(other.write(unsent, sizeof unsent), sizeof unsent);
        EXPECT_EQ(other.held_output(), 0u);
        other.set_dtr(true);  // one caller only: no new wait for another
        EXPECT_FALSE(other.carrier());
    }
}

volatile sig_atomic_t broken_pipes = 0;
void on_broken_pipe(int) { broken_pipes = broken_pipes + 1; }

TEST_F(TcpLineTest, WritingToACallerWhoLeftRaisesNoSignal) {
    struct sigaction counting {
    }, before{};
    counting.sa_handler = on_broken_pipe;
    sigaction(SIGPIPE, &counting, &before);
    broken_pipes = 0;
    connect_caller();
    client.close();
    // No wait in between, so the line learns of the end only from its own sends: the
    // first meets the closed end, which answers with a reset; the next fails with EPIPE.
    const uint8_t byte = '.';
    for (int i = 0; i < 1000 && line.carrier(); ++i) {
        line.write(&byte, 1);
        line.flush_output();
        if (line.carrier()) poll(nullptr, 0, 1);
    }
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_EQ(broken_pipes, 0);
    // Found outside a wait, the hang-up keeps the next wait from blocking until it is seen.
    EXPECT_TRUE(line.input_pending());
    waiter.wait(patient_ms);
    EXPECT_FALSE(line.input_pending());
}

TEST_F(TcpLineTest, CallerWhoStopsReadingMakesWritesWait) {
    connect_caller(4096);
    const std::string chunk = pattern(1024);
    std::string taken_bytes;
    size_t short_writes = 0;
    // Far more than the buffers can hold, unless the line keeps taking everything.
    for (int i = 0; i < 64 * 1024 && short_writes < 3; ++i) {
        const size_t taken = line.write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        taken_bytes.append(chunk, 0, taken);
        ASSERT_LE(line.held_output(), TcpLine::output_capacity);
        if (taken < chunk.size()) ++short_writes;
        waiter.wait(0);
    }
    ASSERT_EQ(short_writes, 3u);
    EXPECT_EQ(line.held_output(), TcpLine::output_capacity);
    EXPECT_FALSE(line.clear_to_send());
    EXPECT_TRUE(line.carrier());
    EXPECT_EQ(line.wait_events(), POLLIN | POLLOUT);
    EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()), 0u);

    // The caller reads again: everything taken arrives, in order, and the line is empty.
    const size_t total = taken_bytes.size();
    std::string received;
    std::thread reader([&] { received = client.receive(total); });
    for (int i = 0; i < 10000 && line.held_output() > 0; ++i) waiter.wait(patient_ms);
    reader.join();
    EXPECT_EQ(line.held_output(), 0u);
    EXPECT_EQ(line.wait_events(), POLLIN);
    EXPECT_TRUE(line.clear_to_send());
    ASSERT_EQ(received.size(), total);
    EXPECT_TRUE(received == taken_bytes);
}

TEST_F(TcpLineTest, FullInputStopsAskingForMore) {
    connect_caller();
    const std::string typed = pattern(TcpLine::input_capacity + 5000);
    client.send_all(typed);
    for (int i = 0; i < 100 && line.held_input() < TcpLine::input_capacity; ++i) waiter.wait(patient_ms);
    EXPECT_EQ(line.held_input(), TcpLine::input_capacity);
    EXPECT_EQ(line.wait_events(), 0);

    uint8_t first[1000];
    ASSERT_EQ(line.read(first, sizeof first), sizeof first);
    EXPECT_EQ(line.wait_events(), POLLIN);
    std::string got(reinterpret_cast<char*>(first), sizeof first);
    for (int i = 0; i < 100 && got.size() < typed.size(); ++i) {
        waiter.wait(patient_ms);
        got += read_all(line);
    }
    EXPECT_TRUE(got == typed);
}

TEST_F(TcpLineTest, LoweringDtrSendsWhatIsHeldThenHangsUp) {
    connect_caller(4096);
    // More than the caller's small window: part of it is still in the system's send queue
    // when the line closes, and must reach the caller all the same.
    const std::string goodbye = pattern(8 * 1024);
    write_all(goodbye);
    waiter.wait(0);
    ASSERT_EQ(line.held_output(), 0u);
    // Typed ahead and not yet gathered: left unread at the close, it would turn the
    // orderly end into a reset that throws the send queue away.
    client.send_all("typed ahead");
    pollfd arrived{line.wait_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, patient_ms), 1);
    line.set_dtr(false);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_TRUE(client.receive(goodbye.size()) == goodbye);
    EXPECT_TRUE(client.sees_end());
}

TEST_F(TcpLineTest, FinishSendsHeldOutputAndCloses) {
    connect_caller();
    const std::string last_screen = pattern(50 * 1024);
    EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>(last_screen.data()), last_screen.size()), last_screen.size());
    std::string received;
    bool ended = false;
    std::thread reader([&] {
        received = client.receive(last_screen.size());
        ended = client.sees_end();
    });
    line.finish();
    reader.join();
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_TRUE(received == last_screen);
    EXPECT_TRUE(ended);
}

TEST_F(TcpLineTest, FinishGivesUpOnACallerWhoNeverReads) {
    connect_caller(4096);
    const std::string chunk = pattern(1024);
    while (line.write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()) == chunk.size()) waiter.wait(0);
    clock.run_out();
    line.finish();  // returns although the output never left
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
}

TEST_F(TcpLineTest, FinishBeforeTheCallerStopsListening) {
    line.finish();
    EXPECT_FALSE(line.carrier());
    EXPECT_FALSE(client.connect("127.0.0.1", line.port()));
    line.set_dtr(true);  // nothing to wait for
    EXPECT_FALSE(line.carrier());
}

TEST(TcpLineAddresses, ListensWhereItIsTold) {
    posix::SystemClock clock;
    const struct {
        const char* listen_on;
        std::vector<const char*> callers;
    } cases[] = {
        {"127.0.0.1", {"127.0.0.1"}},
        {"0.0.0.0", {"127.0.0.1"}},
        {"::1", {"::1"}},
        {"::", {"127.0.0.1", "::1"}},
    };
    for (const auto& c : cases) {
        for (const char* caller_address : c.callers) {
            SCOPED_TRACE(std::string(c.listen_on) + " <- " + caller_address);
            TcpLine line{clock, line_test::untranslated};
            std::string error;
            ASSERT_TRUE(line.listen(c.listen_on, 0, error)) << error;
            Client caller;
            ASSERT_TRUE(caller.connect(caller_address, line.port()));
            line.set_dtr(true);
            EXPECT_TRUE(line.carrier());
        }
    }
}

// Whichever loopback address the name stands for here.
TEST(TcpLineAddresses, ListensOnAName) {
    posix::SystemClock clock;
    TcpLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.listen("localhost", 0, error)) << error;
    Client v4, v6;
    const bool reached = v4.connect("127.0.0.1", line.port()) || v6.connect("::1", line.port());
    ASSERT_TRUE(reached);
    line.set_dtr(true);
    EXPECT_TRUE(line.carrier());
}

TEST(TcpLineAddresses, LoopbackOnlyIsNotReachableElsewhere) {
    posix::SystemClock clock;
    TcpLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.listen("127.0.0.1", 0, error)) << error;
    Client caller;
    EXPECT_FALSE(caller.connect("::1", line.port()));
}

TEST(TcpLineAddresses, RefusesWhatCannotBeHad) {
    posix::SystemClock clock;
    TcpLine taken{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(taken.listen("127.0.0.1", 0, error)) << error;
    const std::string port = std::to_string(taken.port());
    const struct {
        std::string host;
        uint16_t port;
        std::string error_start;
    } cases[] = {
        {"127.0.0.1", taken.port(), "cannot listen on 127.0.0.1 port " + port + ": Address already in use"},
        {"nowhere.invalid", 2323, "cannot listen on nowhere.invalid port 2323: "},
        {"256.1.1.1", 2323, "cannot listen on 256.1.1.1 port 2323: "},
        {"192.0.2.1", 2323, "cannot listen on 192.0.2.1 port 2323: Cannot assign requested address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        TcpLine line{clock, line_test::untranslated};
        std::string message;
        EXPECT_FALSE(line.listen(c.host, c.port, message));
        EXPECT_EQ(message.substr(0, c.error_start.size()), c.error_start);
        // Where only the start is known, a reason follows it.
        if (c.error_start.ends_with(": "))
            EXPECT_GT(message.size(), c.error_start.size());
        else
            EXPECT_EQ(message, c.error_start);
        EXPECT_EQ(message.find('\n'), std::string::npos);
        // A line that never listened has nothing to take: opening it does not wait.
        line.set_dtr(true);
        EXPECT_FALSE(line.carrier());
        EXPECT_EQ(line.wait_fd(), -1);
    }
}

}  // namespace
