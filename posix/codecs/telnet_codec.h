#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace posix {

// The telnet bytes the door meets.
constexpr uint8_t telnet_iac = 255;  // interpret as command
constexpr uint8_t telnet_dont = 254;
constexpr uint8_t telnet_do = 253;
constexpr uint8_t telnet_wont = 252;
constexpr uint8_t telnet_will = 251;
constexpr uint8_t telnet_sb = 250;  // subnegotiation begins
constexpr uint8_t telnet_ga = 249;
constexpr uint8_t telnet_ayt = 246;
constexpr uint8_t telnet_nop = 241;
constexpr uint8_t telnet_se = 240;    // subnegotiation ends
constexpr uint8_t telnet_binary = 0;  // options
constexpr uint8_t telnet_echo = 1;
constexpr uint8_t telnet_sga = 3;  // suppress go-ahead

// Where one side of an option stands: off, asked for by us and not yet answered, or on.
enum class TelnetOptionState : uint8_t { off, asked, on };

// A telnet connection to a caller whose door runs in character mode: the door echoes
// (ECHO on our side), keys come one at a time with no go-aheads (SGA both ways) and every
// byte of the PC character set passes (BINARY both ways). We agree to those and refuse
// every other option. Negotiation follows RFC 1143 without its queue (we never change our
// mind): an answer is sent only when an option's state changes at the caller's request,
// never to an answer that confirms where it stands, so two ends cannot loop.
struct TelnetSession {
    enum class Input : uint8_t { data, command, option, subnegotiation, subnegotiation_command };

    Input input = Input::data;
    uint8_t verb = 0;       // the WILL, WONT, DO or DONT waiting for its option
    bool after_cr = false;  // the last data byte was CR: a NUL or LF after it belongs to it
    // Indexed by option code; only ECHO, SGA and BINARY ever leave `off`.
    std::array<TelnetOptionState, 4> ours{};    // we WILL
    std::array<TelnetOptionState, 4> theirs{};  // the caller WILL
};

// A fresh session with the opening offer made, whose bytes are appended to `out`: IAC WILL
// ECHO, IAC WILL SGA, IAC WILL BINARY, IAC DO BINARY, IAC DO SGA. Sent once, as the caller
// connects. (A session left as constructed has offered nothing.)
void telnet_start(TelnetSession& session, std::string& out);

// Bytes from the caller. The data bytes for the door go to `data`, which has room for
// in.size() bytes (decoding never lengthens); their number is returned. IAC IAC is one 0xFF;
// other commands are dropped, a subnegotiation is skipped whole; CR NUL and CR LF arrive as
// CR. The answers to the caller's negotiation are appended to `replies`, three bytes each.
// A sequence split between two calls decodes as if it had come whole.
size_t telnet_decode(TelnetSession& session, std::span<const uint8_t> in, uint8_t* data, std::string& replies);

// Bytes for the caller, 0xFF doubled, into `out`: as many bytes of `in` as fit there whole.
// Returns how many were taken; `written` is how many went out. Nothing else changes: in
// binary mode a bare CR needs no NUL.
size_t telnet_encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written);

}  // namespace posix
