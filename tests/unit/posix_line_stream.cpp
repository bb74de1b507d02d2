// What every kind of line shares, over a socket pair handed to an fd line: the options'
// codecs, the bounds on held bytes, hang-ups.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "pc/backend/clock.h"
#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/codecs/charset_probe.h"
#include "posix/codecs/line_options.h"
#include "posix/line/fd_line.h"
#include "posix/line/hangup_signals.h"
#include "posix_line_helpers.h"

namespace {

using line_test::pattern;
using line_test::put;
using line_test::quiet;
using line_test::take;
using line_test::telnet_offer;
using line_test::text;
using line_test::untranslated;
using posix::Charset;
using posix::FdLine;
using posix::LineOptions;
using posix::StreamLine;

constexpr int IAC = 255, NOP = 241, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int ECHO_ = 1, SGA = 3, BINARY = 0, TIMING_MARK = 6, NAWS = 31;

constexpr LineOptions telnet_cp437{.telnet = true, .charset = Charset::cp437};

// The line on one end of a socket pair, the caller on the other, the port opened.
class StreamLineTest : public ::testing::Test {
protected:
    void connect(LineOptions options, int buffer_size = 0) {
        plug_in(options, buffer_size);
        line->set_dtr(true);
    }
    // The caller connected, the port not opened yet.
    void plug_in(LineOptions options, int buffer_size = 0) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        if (buffer_size > 0) {
            for (int end : ends) {
                setsockopt(end, SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
                setsockopt(end, SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
            }
        }
        caller = ends[1];
        line = std::make_unique<FdLine>(*line_clock, options);
        std::string error;
        ASSERT_TRUE(line->open(ends[0], true, error)) << error;
        polled = std::make_unique<line_test::Polled>(waiter, *line);
    }
    void TearDown() override {
        polled.reset();
        line.reset();
        signals.reset();
        if (caller >= 0) ::close(caller);
    }

    // What the program reads for bytes the caller sends; the wait that gathers them comes
    // before the answers to any negotiation leave (with the wait after).
    std::string from_caller(const std::string& bytes, size_t expected) {
        put(caller, bytes);
        waiter.wait(line_test::patient_ms);
        return line_test::receive(waiter, *line, expected);
    }

    // What the caller receives for bytes the program writes.
    std::string to_caller(const std::string& bytes, size_t expected) {
        line_test::send(waiter, *line, bytes);
        return take(caller, expected);
    }

    posix::SystemClock system_clock;
    pc::backend::Clock* line_clock = &system_clock;  // the clock the next line is made on
    posix::PollWaiter waiter;
    std::unique_ptr<posix::HangupSignals> signals;
    std::unique_ptr<FdLine> line;
    std::unique_ptr<line_test::Polled> polled;
    int caller = -1;
};

TEST_F(StreamLineTest, UntranslatedLinePassesEveryByteBothWays) {
    connect(untranslated);
    EXPECT_EQ(line->held_output(), 0u);  // no offer without telnet
    const std::string every_byte = pattern(256 * 3);
    EXPECT_EQ(from_caller(every_byte, every_byte.size()), every_byte);
    EXPECT_EQ(to_caller(every_byte, every_byte.size()), every_byte);
    EXPECT_TRUE(quiet(caller));
}

// Connected but not opened, a line sends nothing, telnet's offer and the character set
// question included, and reads nothing; opening the port begins the call with them.
TEST_F(StreamLineTest, NothingBeforeTheProgramOpensThePort) {
    plug_in({.telnet = true});
    put(caller, "k");
    for (int i = 0; i < 3; ++i) waiter.wait(0);
    EXPECT_TRUE(quiet(caller));
    EXPECT_EQ(line->held_output(), 0u);
    EXPECT_EQ(line->wait_fd(), -1);
    EXPECT_EQ(line_test::read_all(*line), "");
    line->set_dtr(true);
    const std::string opening = telnet_offer + std::string(posix::charset_probe_query);
    waiter.wait(0);
    EXPECT_EQ(take(caller, opening.size()), opening);
    put(caller, "\x1b[1;1R\x1b[1;2R\x1b[1;3R");
    // The key typed before the port opened is the door's once the question is answered.
    EXPECT_EQ(line_test::receive(waiter, *line, 1), "k");
}

TEST_F(StreamLineTest, TelnetOfferIsTheFirstOutput) {
    connect(telnet_cp437);
    EXPECT_EQ(line->held_output(), telnet_offer.size());
    waiter.wait(0);
    EXPECT_EQ(take(caller, telnet_offer.size()), telnet_offer);
    EXPECT_TRUE(quiet(caller));
}

TEST_F(StreamLineTest, TelnetOutputDoublesIacAndNothingElse) {
    connect(telnet_cp437);
    waiter.wait(0);
    ASSERT_EQ(take(caller, telnet_offer.size()), telnet_offer);
    const std::string expected = text({'a', 0xFF, 0xFF, 'b', '\r', 'c', 0xFF, 0xFF, 0xFF, 0xFF, 0});
    EXPECT_EQ(to_caller(text({'a', 0xFF, 'b', '\r', 'c', 0xFF, 0xFF, 0}), expected.size()), expected);
    EXPECT_TRUE(quiet(caller));
}

TEST_F(StreamLineTest, TelnetInputIsDecodedAndNegotiationAnswered) {
    const struct {
        const char* what;
        std::string sent, data, replies;
    } cases[] = {
        {"plain keys", "ab", "ab", ""},
        {"doubled IAC", text({'x', IAC, IAC, 'y'}), text({'x', 0xFF, 'y'}), ""},
        {"CR NUL", text({'\r', 0, 'z'}), "\rz", ""},
        {"CR LF", "\r\nq", "\rq", ""},
        {"agreeing to our offer", text({IAC, DO, ECHO_, IAC, WILL, BINARY, 'k'}), "k", ""},
        {"an option we refuse", text({IAC, DO, TIMING_MARK, 'k'}), "k", text({IAC, WONT, TIMING_MARK})},
        {"an option of theirs we refuse", text({IAC, WILL, NAWS}), "", text({IAC, DONT, NAWS})},
        {"the caller may not echo", text({IAC, WILL, ECHO_}), "", text({IAC, DONT, ECHO_})},
        {"a subnegotiation", text({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'w'}), "w", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        connect(telnet_cp437);
        waiter.wait(0);
        ASSERT_EQ(take(caller, telnet_offer.size()), telnet_offer);
        EXPECT_EQ(from_caller(c.sent, c.data.size()), c.data);
        waiter.wait(0);  // the answers leave with the next wait
        EXPECT_EQ(take(caller, c.replies.size()), c.replies);
        EXPECT_TRUE(quiet(caller));
    }
}

TEST_F(StreamLineTest, TelnetSequenceSplitBetweenReadsDecodesWhole) {
    connect(telnet_cp437);
    waiter.wait(0);
    ASSERT_EQ(take(caller, telnet_offer.size()), telnet_offer);
    const std::string pieces[] = {text({'a', IAC}), text({DO}), text({TIMING_MARK, '\r'}), text({0, IAC}),
                                  text({IAC, 'b'})};
    std::string data;
    for (const std::string& piece : pieces) {
        put(caller, piece);
        waiter.wait(line_test::patient_ms);
        data += line_test::read_all(*line);
    }
    data += line_test::receive(waiter, *line, 4 - data.size());
    EXPECT_EQ(data, text({'a', '\r', 0xFF, 'b'}));
    waiter.wait(0);
    EXPECT_EQ(take(caller, 3), text({IAC, WONT, TIMING_MARK}));
}

TEST_F(StreamLineTest, Utf8BothWays) {
    connect({.charset = Charset::utf8, .delbs = false});
    EXPECT_EQ(line->held_output(), 0u);  // told the character set, the line asks nothing
    // Box drawing, an accented letter, the non-breaking space, ESC and a control byte.
    const std::string utf8 = text({'A', 0xE2, 0x95, 0x94, 0xC3, 0xA9, 0xC2, 0xA0, 0x1B, '[', 'm', 0x01, 0x7F});
    EXPECT_EQ(to_caller(text({'A', 0xC9, 0x82, 0xFF, 0x1B, '[', 'm', 0x01, 0x7F}), utf8.size()), utf8);
    EXPECT_TRUE(quiet(caller));

    EXPECT_EQ(from_caller(text({'A', 0xE2, 0x95, 0x94, 0xC3, 0xA9, 0x7F, '\r'}), 5),
              text({'A', 0xC9, 0x82, 0x7F, '\r'}));
    // A character split between two reads, then a byte no character begins with.
    put(caller, text({'x', 0xE2, 0x95}));
    std::string got = line_test::receive(waiter, *line, 1);
    got += from_caller(text({0x94, 0xFF, 'y'}), 3);
    EXPECT_EQ(got, text({'x', 0xC9, '?', 'y'}));
}

TEST_F(StreamLineTest, DelbsTurnsDelIntoBackspace) {
    const struct {
        const char* what;
        LineOptions options;
        std::string sent, data;
    } cases[] = {
        {"PC bytes",
         {.charset = Charset::cp437, .delbs = true},
         text({'a', 0x7F, 0x08, 0xFF}),
         text({'a', 0x08, 0x08, 0xFF})},
        {"UTF-8, and the house glyph",
         {.charset = Charset::utf8},
         text({0x7F, 0xE2, 0x8C, 0x82, 'b'}),
         text({0x08, 0x08, 'b'})},
        {"nodelbs", untranslated, text({0x7F, 'c'}), text({0x7F, 'c'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        connect(c.options);
        EXPECT_EQ(from_caller(c.sent, c.data.size()), c.data);
        // Output is left alone.
        EXPECT_EQ(to_caller(text({0x7F}), 1), text({0x7F}));
    }
}

TEST_F(StreamLineTest, TelnetUtf8AndDelbsTogether) {
    connect({.telnet = true, .charset = Charset::utf8, .delbs = true});
    waiter.wait(0);
    ASSERT_EQ(take(caller, telnet_offer.size()), telnet_offer);
    // Telnet frames the UTF-8: a command between the bytes of one character leaves it whole.
    const std::string in = text({0x7F, 0xE2, IAC, DO, TIMING_MARK, 0x95, 0x94, '\r', 0, 0xC3, 0xA9});
    EXPECT_EQ(from_caller(in, 4), text({0x08, 0xC9, '\r', 0x82}));
    waiter.wait(0);
    EXPECT_EQ(take(caller, 3), text({IAC, WONT, TIMING_MARK}));
    // UTF-8 has no 0xFF to double.
    EXPECT_EQ(to_caller(text({0xFF, 'x', 0xC9}), 6), text({0xC2, 0xA0, 'x', 0xE2, 0x95, 0x94}));
    EXPECT_TRUE(quiet(caller));
}

TEST_F(StreamLineTest, CallerWhoStopsReadingMakesWritesWaitWithinTheBound) {
    const struct {
        const char* what;
        LineOptions options;
        uint8_t widest;  // a byte of the longest encoding
        size_t longest;  // its length
    } cases[] = {{"untranslated", untranslated, 'x', 1},
                 {"telnet", {.telnet = true, .charset = Charset::cp437, .clearhome = false}, 0xFF, 2},
                 {"utf8", {.charset = Charset::utf8, .clearhome = false}, 0xC9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        connect(c.options, 4096);
        const std::string chunk = text({0xFF, 0xC9}) + pattern(1022);
        size_t short_writes = 0, taken_total = 0;
        for (int i = 0; i < 64 * 1024 && short_writes < 3; ++i) {
            const size_t taken = line->write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
            taken_total += taken;
            ASSERT_LE(line->held_output(), StreamLine::output_capacity);
            if (taken < chunk.size()) ++short_writes;
            waiter.wait(0);
        }
        ASSERT_EQ(short_writes, 3u);
        EXPECT_GT(line->held_output() + c.longest, StreamLine::output_capacity);
        EXPECT_FALSE(line->clear_to_send());
        EXPECT_TRUE(line->carrier());
        EXPECT_EQ(line->wait_events(), POLLIN | POLLOUT);
        EXPECT_EQ(line->write(&c.widest, 1), 0u);

        // The caller reads again: the line empties and may send once more.
        std::thread reader([this] {
            while (!take(caller, 64 * 1024).empty()) {}
        });
        for (int i = 0; i < 10000 && line->held_output() > 0; ++i) waiter.wait(line_test::patient_ms);
        EXPECT_EQ(line->held_output(), 0u);
        EXPECT_TRUE(line->clear_to_send());
        EXPECT_GT(taken_total, 0u);
        ::shutdown(caller, SHUT_RDWR);
        reader.join();
    }
}

TEST_F(StreamLineTest, EndOfFileIsAHangUpWithinOneWait) {
    const struct {
        const char* how;
        int shut;  // -1: close
    } cases[] = {{"closes", -1}, {"stops sending", SHUT_WR}, {"shuts both ways", SHUT_RDWR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TearDown();
        connect(untranslated);
        put(caller, "bye");
        const uint8_t unsent[] = {'a', 'b', 'c'};
        line->write(unsent, sizeof unsent);
        if (c.shut < 0) {
            ::close(caller);
            caller = -1;
        } else {
            ::shutdown(caller, c.shut);
        }
        waiter.wait(line_test::patient_ms);
        EXPECT_FALSE(line->carrier());
        EXPECT_FALSE(line->clear_to_send());
        EXPECT_EQ(line->wait_fd(), -1);  // a dead descriptor never makes a wait spin
        EXPECT_EQ(line->held_output(), 0u);
        EXPECT_EQ(line_test::read_all(*line), "bye");  // what came before the end stays to be read
        EXPECT_EQ(line->write(unsent, sizeof unsent), sizeof unsent);
        EXPECT_EQ(line->held_output(), 0u);
    }
}

// Without a character set given, the line asks the caller's terminal before the door's
// first byte goes out: the door's output waits meanwhile, keys typed meanwhile are kept,
// and the answers reach only the line.
class CharsetProbeTest : public StreamLineTest {
protected:
    void connect_and_ask(LineOptions options = {}) {
        connect(options);
        const std::string offer = options.telnet ? telnet_offer : "";
        waiter.wait(0);
        ASSERT_EQ(take(caller, offer.size() + query.size()), offer + query);
        EXPECT_TRUE(line->carrier());
        EXPECT_FALSE(line->clear_to_send());
        const uint8_t door_byte = 'D';
        EXPECT_EQ(line->write(&door_byte, 1), 0u);
    }

    const std::string query{posix::charset_probe_query};
};

TEST_F(CharsetProbeTest, TheAnswersDecideAndKeysTypedMeanwhileFollow) {
    const struct {
        const char* terminal;
        LineOptions options;
        std::string answers;  // keys typed around them
        std::string door_sees;
        std::string box_corner;  // 0xC9 as it reaches the caller
    } cases[] = {
        {"UTF-8, one column each", {}, "k\x1b[7;1Rx\x7F\x1b[7;2R\x1b[7;3R", "kx\b", "\xE2\x95\x94"},
        {"PC set, three columns and two", {}, "\x1b[7;1Rk\x1b[7;4R\x1b[7;6R\x1b[A", "k\x1b[A", "\xC9"},
        {"Latin-1, one column and two", {}, "\x1b[7;1R\x1b[7;2R\x1b[7;4Rk", "k", "\xC9"},
        {"UTF-8 over telnet",
         {.telnet = true},
         text({0x1B, '[', '7', ';', IAC,  NOP, '1', 'R', 'k', 0x1B, '[',
               '7',  ';', '2', 'R', 0x1B, '[', '7', ';', '3', 'R'}),
         "k",
         "\xE2\x95\x94"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        TearDown();
        connect_and_ask(c.options);
        EXPECT_EQ(from_caller(c.answers, c.door_sees.size()), c.door_sees);
        waiter.wait(0);
        EXPECT_EQ(take(caller, 9), "\x1b[7;1H\x1b[K");  // the probe's traces go
        EXPECT_TRUE(line->clear_to_send());
        // The door's bytes in the character set found, the cursor homed after a clear.
        EXPECT_EQ(to_caller("\xC9\x1b[2J", c.box_corner.size() + 7), c.box_corner + "\x1b[2J\x1b[H");
        EXPECT_TRUE(quiet(caller));
    }
}

// A terminal that does not answer is taken for the PC set at the end of the bound, which
// the line gives the waits so that they wake for it; what was typed then goes on, an ESC
// that began no report too.
TEST_F(CharsetProbeTest, NoAnswerIsThePcSetAtTheEndOfTheBound) {
    connect_and_ask();
    EXPECT_GE(line->wake_within_ms(), 0);
    EXPECT_LE(line->wake_within_ms(), StreamLine::charset_probe_ms);
    put(caller, "ab\x1b");
    for (int i = 0; i < 3 && !line->clear_to_send(); ++i) waiter.wait(line_test::patient_ms);
    ASSERT_TRUE(line->clear_to_send());
    EXPECT_EQ(line->wake_within_ms(), -1);
    EXPECT_EQ(line_test::read_all(*line), "ab\x1b");
    waiter.wait(0);
    EXPECT_EQ(take(caller, 4), "\r\x1b[K");
    EXPECT_EQ(to_caller("\xC9", 1), "\xC9");
    EXPECT_TRUE(quiet(caller));
}

// The BBS's SIGHUP or SIGTERM is the caller gone, on the next test of the carrier.
TEST_F(StreamLineTest, HangupSignalDropsTheCarrier) {
    for (const int signal_number : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        TearDown();
        connect(untranslated);
        signals = std::make_unique<posix::HangupSignals>(waiter);
        ASSERT_TRUE(signals->installed());
        line->hear_hangups(*signals);
        line->set_dtr(true);  // the door opened the port: a hang-up signal is now the caller's
        ASSERT_TRUE(line->carrier());
        const uint8_t byte = 'x';
        raise(signal_number);
        EXPECT_FALSE(line->carrier());
        EXPECT_FALSE(line->clear_to_send());
        EXPECT_EQ(line->write(&byte, 1), 1u);
        EXPECT_EQ(line->held_output(), 0u);
        waiter.wait(line_test::patient_ms);  // wakes at once
        EXPECT_EQ(line->wait_fd(), -1);
    }
}

// A clock that moves on by `step_ms` at every reading. At each reading the caller first takes
// everything that has reached it, so the end of the line always finds room to send more and
// nothing but the clock can stop it early.
struct SteppingClock final : pc::backend::Clock {
    SteppingClock(uint64_t step, int caller_fd) : step_ms(step), caller(caller_fd) {}
    pc::backend::DateTime now() override { return {}; }
    uint64_t monotonic_ms() override {
        ++readings;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(caller, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received.append(buffer, static_cast<size_t>(n));
        const uint64_t now = time_ms;
        time_ms += step_ms;
        return now;
    }

    uint64_t step_ms;
    int caller;
    uint64_t time_ms = 0;
    int readings = 0;
    std::string received;
};

// The end of the program lets held output leave for as long as the line's clock says
// finish_ms has not passed, and no longer, however willing the caller is to read.
TEST_F(StreamLineTest, TheEndGivesUpOnHeldOutputAtItsBound) {
    const struct {
        const char* what;
        uint64_t step_ms;
        bool all_delivered;
        int readings;  // 0: as many as the caller's reading takes
    } cases[] = {
        {"the bound passes at the third reading", StreamLine::finish_ms / 2, false, 3},
        {"the bound passes at the second reading", StreamLine::finish_ms, false, 2},
        {"a clock that stands still", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SteppingClock stepping(c.step_ms, -1);
        line_clock = &stepping;
        connect(untranslated, 4096);
        line_clock = &system_clock;
        stepping.caller = caller;
        // The caller reads nothing while the program writes: the line fills up.
        const std::string chunk = pattern(1000);
        std::string written;
        for (size_t taken = chunk.size(); taken == chunk.size();) {
            taken = line->write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
            written.append(chunk, 0, taken);
        }
        ASSERT_EQ(line->held_output(), StreamLine::output_capacity);

        line->finish();
        EXPECT_EQ(line->wait_fd(), -1);
        // What is still on its way, then the end of the connection.
        std::string rest;
        char buffer[65536];
        for (ssize_t n; (n = ::read(caller, buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<size_t>(n));
        const std::string delivered = stepping.received + rest;
        ASSERT_LE(delivered.size(), written.size());
        EXPECT_EQ(delivered, written.substr(0, delivered.size()));
        if (c.all_delivered) {
            EXPECT_EQ(delivered.size(), written.size());
            EXPECT_GE(stepping.readings, 2);
        } else {
            EXPECT_LT(delivered.size(), written.size());
            EXPECT_EQ(stepping.readings, c.readings);
        }
        // The line goes before its clock.
        polled.reset();
        line.reset();
    }
}

}  // namespace
