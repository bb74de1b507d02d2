/*
 * Checks the telnet layer in both directions, along with the answers it gives to option
 * negotiation. Received chunks go through decode with a TelnetSession, which carries over what a
 * chunk left open: a CR, a half-read command, a subnegotiation, and which options are on. Data and
 * replies come back separately, and most decoding tests are tables of steps compared on both. The
 * encoder needs no session; it doubles 0xFF and takes only input bytes whose output fits whole. A
 * session that is to make the opening offer goes through telnet_start before its first chunk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "posix/codecs/telnet_codec.h"

namespace {

using posix::TelnetSession;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

const std::string IAC = bytes({255});

// A negotiation is three bytes: IAC, the verb, the option. do_(TTYPE) is 255 253 24, and its
// refusal wont(TTYPE) is 255 252 24.
std::string cmd(int verb, int option) { return bytes({255, verb, option}); }
std::string will(int option) { return cmd(251, option); }
std::string wont(int option) { return cmd(252, option); }
std::string do_(int option) { return cmd(253, option); }
std::string dont(int option) { return cmd(254, option); }

constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;
constexpr int SB = 250, SE = 240, NOP = 241;

std::span<const uint8_t> as_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Data for the program and answers for the other end are kept apart, and the defaulted comparison
// lets a single EXPECT_EQ check both.
struct Decoded {
    std::string data;
    std::string replies;
    bool operator==(const Decoded&) const = default;
};

// One chunk, with exactly the room the decoder is promised.
Decoded decode(TelnetSession& session, std::string_view in) {
    // Decoding never lengthens its input: a doubled 0xFF shrinks to one byte and a command to
    // none, so a buffer of the input's size is enough. An overrun would go past the end of this
    // vector.
    std::vector<uint8_t> room(in.size());
    Decoded out;
    const size_t count = posix::telnet_decode(session, as_bytes(in), room.data(), out.replies);
    EXPECT_LE(count, in.size());
    out.data.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(count));
    return out;
}

// The offer's bytes are thrown away, but the session remembers having made it. That decides later
// answers: an agreement to something offered gets no reply.
TelnetSession offered() {
    TelnetSession session;
    std::string offer;
    posix::telnet_start(session, offer);
    return session;
}

TEST(TelnetSession, OpeningOffer) {
    TelnetSession session;
    // The x already in the string shows that telnet_start appends to the output and does not
    // replace it.
    std::string out = "x";
    posix::telnet_start(session, out);
    EXPECT_EQ(out, "x" + will(ECHO) + will(SGA) + will(BINARY) + do_(BINARY) + do_(SGA));
}

TEST(TelnetSession, StartingAgainForgetsTheLastCall) {
    TelnetSession session = offered();
    // This leaves three things behind in the session: a CR waiting for its LF or NUL, a refused
    // echo, and an unfinished subnegotiation.
    decode(session, "a\r" + dont(ECHO) + IAC + bytes({SB, TTYPE}));  // echo refused, mid-subnegotiation
    std::string out;
    posix::telnet_start(session, out);
    // Each leftover would show here. A remembered CR or an open subnegotiation would swallow the
    // LF, and a remembered refusal would make DO ECHO draw a WILL ECHO instead of silence.
    EXPECT_EQ(decode(session, "\n" + do_(ECHO)), (Decoded{"\n", ""}));
}

// One received chunk with the data and replies due from that chunk alone, not the totals so far.
struct Step {
    std::string in;
    std::string data;
    std::string replies;
};

// The steps share one session, so their order matters: what a step expects can depend on state
// left by the steps before it.
struct Scenario {
    const char* name;
    bool offer;  // telnet_start first, as a line does when its caller connects
    std::vector<Step> steps;
};

void run(const Scenario& scenario) {
    TelnetSession session = scenario.offer ? offered() : TelnetSession{};
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        const Decoded got = decode(session, step.in);
        EXPECT_EQ(got.data, step.data) << scenario.name << ", step " << i;
        EXPECT_EQ(got.replies, step.replies) << scenario.name << ", step " << i;
    }
}

TEST(TelnetDecode, DataCommandsAndLineEnds) {
    // A CR goes out at once, and the next data byte is dropped if it is LF or NUL. So "a\r" gives
    // its CR immediately and a following "\n" gives nothing, while a second "\n" passes. Commands
    // and subnegotiations in between leave the CR pending, but a doubled 0xFF is data and ends the
    // wait. Some literals are split after \xFF because a hex escape would otherwise take in a
    // following b as another digit.
    const Scenario scenarios[] = {
        {"plain text", true, {{"Hello, world", "Hello, world", ""}}},
        {"IAC IAC is one 0xFF",
         true,
         {{"a" + IAC + IAC + "b" + IAC + IAC,
           "a\xFF"
           "b\xFF",
           ""}}},
        {"8-bit bytes pass",
         true,
         {{bytes({0x80, 0xB3, 0xC4, 0xFE, 0x1B, 0x07, 0x00}), bytes({0x80, 0xB3, 0xC4, 0xFE, 0x1B, 0x07, 0x00}), ""}}},
        {"IAC IAC split",
         true,
         {{"a" + IAC, "a", ""},
          {IAC + "b",
           "\xFF"
           "b",
           ""}}},
        {"CR NUL", true, {{"a\r" + bytes({0}) + "b", "a\rb", ""}}},
        {"CR LF", true, {{"a\r\nb\r\n", "a\rb\r", ""}}},
        {"lone LF and NUL stay", true, {{"\n" + bytes({0}) + "\n", "\n" + bytes({0}) + "\n", ""}}},
        {"CR CR LF", true, {{"\r\r\n", "\r\r", ""}}},
        {"CR at a chunk end shows at once, its LF follows",
         true,
         {{"a\r", "a\r", ""}, {"\n", "", ""}, {"\n", "\n", ""}}},
        {"CR at a chunk end, NUL next", true, {{"\r", "\r", ""}, {bytes({0}) + "x", "x", ""}}},
        {"CR at a chunk end, a key next", true, {{"\r", "\r", ""}, {"x\n", "x\n", ""}}},
        {"CR at a chunk end, CR next", true, {{"\r", "\r", ""}, {"\r", "\r", ""}, {"\n", "", ""}}},
        {"commands between CR and LF are not data", true, {{"\r" + IAC + bytes({NOP}) + "\n", "\r", ""}}},
        {"CR 0xFF LF", true, {{"\r" + IAC + IAC + "\n", "\r\xFF\n", ""}}},
        {"subnegotiation skipped",
         true,
         {{"a" + IAC + bytes({SB, TTYPE, 0}) + "xterm" + IAC + bytes({SE}) + "b", "ab", ""}}},
        {"subnegotiation with a doubled 0xFF",
         true,
         {{IAC + bytes({SB, NAWS, 0, 255, 255, 0, 24}) + IAC + bytes({SE}) + "ok", "ok", ""}}},
        {"subnegotiation across chunks",
         true,
         {{"a" + IAC + bytes({SB}), "a", ""},
          {bytes({TTYPE, 0}) + "vt100" + IAC, "", ""},
          {IAC + "x" + IAC, "", ""},
          {bytes({SE}) + "b", "b", ""}}},
        {"subnegotiation contents are not data",
         true,
         {{IAC + bytes({SB, TTYPE}) + "\r" + IAC + bytes({SE}) + "\n", "\n", ""}}},
        {"CR, subnegotiation, LF", true, {{"\r" + IAC + bytes({SB, TTYPE, 1}) + IAC + bytes({SE}) + "\n", "\r", ""}}},
        {"a command cuts a subnegotiation short",
         true,
         {{IAC + bytes({SB, TTYPE, 1}) + IAC + bytes({NOP}) + "x", "x", ""}}},
        {"a negotiation cuts a subnegotiation short",
         true,
         {{IAC + bytes({SB, TTYPE}) + do_(TTYPE) + "x", "x", wont(TTYPE)}}},
        {"negotiation between data", true, {{"a" + do_(TTYPE) + "b", "ab", wont(TTYPE)}}},
        {"negotiation split at every byte",
         true,
         {{IAC, "", ""}, {bytes({253}), "", ""}, {bytes({TTYPE}), "", wont(TTYPE)}}},
    };
    for (const Scenario& s : scenarios) run(s);
}

TEST(TelnetDecode, EveryOtherCommandIsDropped) {
    // The loop stops at 249, since 250 opens a subnegotiation, 251 to 254 expect an option byte
    // and 255 stands for a data byte. SE, 240, is included: outside a subnegotiation it is dropped
    // like the rest, and the b after it must survive.
    for (int code = 0; code < SB; ++code) {
        TelnetSession session = offered();
        EXPECT_EQ(decode(session, "a" + IAC + bytes({code}) + "b"), (Decoded{"ab", ""})) << "command " << code;
    }
}

TEST(TelnetDecode, Negotiation) {
    // An answer goes out only when a request changes something or is refused. DO and DONT concern
    // this end's side of an option, WILL and WONT the caller's, and the two sides are tracked
    // separately. After the offer, DONT ECHO is silently accepted, a later DO ECHO is answered
    // WILL ECHO, and repeating it draws nothing. The caller's WILL ECHO is refused each time,
    // because that side never turns on.
    const Scenario scenarios[] = {
        {"the caller takes the offer: nothing to answer",
         true,
         {{do_(ECHO), "", ""},
          {do_(SGA), "", ""},
          {do_(BINARY), "", ""},
          {will(BINARY), "", ""},
          {will(SGA), "", ""},
          {do_(ECHO) + will(SGA), "", ""}}},
        {"the caller refuses echo, then asks for it",
         true,
         {{dont(ECHO), "", ""}, {do_(ECHO), "", will(ECHO)}, {do_(ECHO), "", ""}}},
        {"the caller refuses binary input, then offers it",
         true,
         {{wont(BINARY), "", ""}, {wont(BINARY), "", ""}, {will(BINARY), "", do_(BINARY)}, {will(BINARY), "", ""}}},
        {"the caller turns go-ahead suppression off after agreeing",
         true,
         {{will(SGA) + do_(SGA), "", ""},
          {wont(SGA), "", dont(SGA)},
          {wont(SGA), "", ""},
          {dont(SGA), "", wont(SGA)},
          {dont(SGA), "", ""}}},
        {"the caller may not echo",
         true,
         {{will(ECHO), "", dont(ECHO)}, {wont(ECHO), "", ""}, {will(ECHO), "", dont(ECHO)}}},
        {"every other option refused, confirmations unanswered",
         true,
         {{do_(TTYPE), "", wont(TTYPE)},
          {will(TTYPE), "", dont(TTYPE)},
          {will(NAWS), "", dont(NAWS)},
          {will(LINEMODE), "", dont(LINEMODE)},
          {do_(2), "", wont(2)},
          {will(2), "", dont(2)},
          {do_(5), "", wont(5)},
          {do_(255), "", wont(255)},
          {wont(TTYPE) + dont(TTYPE) + wont(NAWS) + dont(255), "", ""}}},
        {"nothing offered: the caller's requests are granted once",
         false,
         {{do_(ECHO), "", will(ECHO)},
          {do_(ECHO), "", ""},
          {dont(ECHO), "", wont(ECHO)},
          {dont(ECHO), "", ""},
          {will(BINARY), "", do_(BINARY)},
          {wont(BINARY), "", dont(BINARY)},
          {wont(BINARY), "", ""},
          {will(SGA) + do_(SGA) + do_(BINARY), "", do_(SGA) + will(SGA) + will(BINARY)}}},
        {"nothing offered: off confirmed is unanswered",
         false,
         {{wont(SGA) + dont(BINARY) + dont(ECHO) + wont(ECHO), "", ""}}},
        {"several in one chunk, answered in order",
         false,
         {{do_(ECHO) + will(SGA) + do_(TTYPE) + will(ECHO), "", will(ECHO) + do_(SGA) + wont(TTYPE) + dont(ECHO)}}},
    };
    for (const Scenario& s : scenarios) run(s);
}

// Two ends that follow these rules, each making its opening offer, settle in one exchange of
// answers and then fall silent.
TEST(TelnetDecode, TwoEndsSettle) {
    // When both ends offer, the go-ahead and binary offers meet as agreements and only the other's
    // WILL ECHO needs refusing. When the second end is silent at first, it answers the five parts
    // of the offer in order: it refuses echo and grants the other four.
    const struct {
        bool second_offers;
        std::string first_hears;   // the second end's answers to the first's offer
        std::string second_hears;  // and the other way
    } cases[] = {
        {true, dont(ECHO), dont(ECHO)},
        {false, dont(ECHO) + do_(SGA) + do_(BINARY) + will(BINARY) + will(SGA), ""},
    };
    for (const auto& c : cases) {
        TelnetSession first;
        TelnetSession second;
        std::string to_second;
        std::string to_first;
        posix::telnet_start(first, to_second);
        if (c.second_offers) posix::telnet_start(second, to_first);
        std::vector<std::string> heard_by_first;
        std::vector<std::string> heard_by_second;
        // The limit of ten rounds turns an endless exchange of answers into a failure of the size
        // check below. Round 0 carries the offers and round 1 the answers, after which both
        // strings must be empty, hence the two entries.
        for (int round = 0; round < 10 && !(to_first.empty() && to_second.empty()); ++round) {
            heard_by_first.push_back(to_first);
            heard_by_second.push_back(to_second);
            const Decoded a = decode(first, to_first);
            const Decoded b = decode(second, to_second);
            EXPECT_EQ(a.data, "");
            EXPECT_EQ(b.data, "");
            // The strings are replaced only after both ends have decoded, so the messages of a
            // round cross on the way and neither end sees an answer early.
            to_second = a.replies;
            to_first = b.replies;
        }
        ASSERT_EQ(heard_by_first.size(), 2u) << "second offers: " << c.second_offers;
        EXPECT_EQ(heard_by_first[1], c.first_hears);
        EXPECT_EQ(heard_by_second[1], c.second_hears);
    }
}

// The cuts are offsets into the stream in ascending order; a smaller one after a larger would make
// cut - from wrap around. Two equal cuts give an empty chunk, which must leave the session as it
// was. Whatever follows the last cut is decoded as a final chunk.
Decoded decode_in_chunks(bool offer, std::string_view stream, const std::vector<size_t>& cuts) {
    TelnetSession session = offer ? offered() : TelnetSession{};
    Decoded all;
    size_t from = 0;
    for (size_t cut : cuts) {
        const Decoded part = decode(session, stream.substr(from, cut - from));
        all.data += part.data;
        all.replies += part.replies;
        from = cut;
    }
    const Decoded rest = decode(session, stream.substr(from));
    all.data += rest.data;
    all.replies += rest.replies;
    return all;
}

TEST(TelnetDecode, SplitAnywhereDecodesAsWhole) {
    // In the third stream the IAC before do_(LINEMODE) pairs with that command's own IAC, so
    // inside the subnegotiation this is a doubled 0xFF followed by contents, not a negotiation.
    // The stream also ends on a lone IAC, leaving a command open at the end.
    const std::string streams[] = {
        "ab" + IAC + IAC + "c\r\nd\r" + bytes({0}) + "e\r" + do_(ECHO) + dont(ECHO) + will(TTYPE) + "\n" + IAC +
            bytes({NOP}) + "\rf",
        IAC + bytes({SB, TTYPE, 0}) + "xt" + IAC + IAC + "rm" + IAC + bytes({SE}) + "g\r" + IAC + IAC + "\n" +
            will(BINARY) + wont(BINARY) + do_(SGA) + "h",
        "\r\r\n\r" + IAC + bytes({SB, 1}) + IAC + do_(LINEMODE) + "i" + IAC + bytes({SE}) + IAC + "\r\n" + IAC,
    };
    for (const std::string& stream : streams) {
        for (bool offer : {true, false}) {
            const Decoded whole = decode_in_chunks(offer, stream, {});
            // Without this check, a decoder that returned nothing would satisfy the comparisons
            // below.
            ASSERT_FALSE(whole.data.empty());
            std::vector<size_t> every;
            for (size_t i = 1; i < stream.size(); ++i) {
                // Collects each inner position, so the last comparison feeds the stream one byte
                // at a time.
                every.push_back(i);
                for (size_t j = i; j <= stream.size(); ++j)
                    ASSERT_EQ(decode_in_chunks(offer, stream, {i, j}), whole) << "cut at " << i << " and " << j;
            }
            EXPECT_EQ(decode_in_chunks(offer, stream, every), whole);
        }
    }
}

TEST(TelnetEncode, DoublesIacOnly) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // 0xFF is the last of the 256 bytes, so doubling it simply adds one more IAC at the end.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain\r\n", "plain\r\n"},
        {"\r", "\r"},
        {IAC, IAC + IAC},
        {"a" + IAC + IAC + "b", "a" + IAC + IAC + IAC + IAC + "b"},
        {all, all + IAC},
    };
    for (const auto& c : cases) {
        // Twice the input is the worst case, all 0xFF, so the encoder must take the whole input.
        std::vector<uint8_t> out(c.in.size() * 2);
        size_t written = 0;
        EXPECT_EQ(posix::telnet_encode(as_bytes(c.in), out, written), c.in.size());
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), c.out);
    }
}

TEST(TelnetEncode, TakesOnlyWhatFitsWhole) {
    // A doubled 0xFF is never split. With room for 3, two 0xFF bytes yield one pair and the third
    // place stays unused; the caller offers the second one again later.
    const struct {
        std::string in;
        size_t room;
        size_t taken;
        std::string out;
    } cases[] = {
        {"abc", 2, 2, "ab"},          {IAC, 1, 0, ""}, {"a" + IAC, 2, 1, "a"}, {"a" + IAC + "b", 3, 2, "a" + IAC + IAC},
        {IAC + IAC, 3, 1, IAC + IAC}, {"x", 0, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.room);
        // The starting 99 shows that the encoder sets the count itself, even when it takes nothing
        // and the count must be 0.
        size_t written = 99;
        EXPECT_EQ(posix::telnet_encode(as_bytes(c.in), out, written), c.taken) << c.room;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), c.out) << c.room;
    }
}

// What the door sends comes back as the same bytes, 0xFF and all.
TEST(TelnetEncode, DecodesBackToTheSameBytes) {
    // In ascending order CR is followed by 14, so the decoder's dropping of LF or NUL after a CR
    // plays no part in this round trip.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::vector<uint8_t> out(all.size() * 2);
    size_t written = 0;
    posix::telnet_encode(as_bytes(all), out, written);
    TelnetSession session = offered();
    EXPECT_EQ(decode(session, std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written))),
              (Decoded{all, ""}));
}

}  // namespace
