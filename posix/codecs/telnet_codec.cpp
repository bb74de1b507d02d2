#include "posix/codecs/telnet_codec.h"

namespace posix {
namespace {

bool we_agree_to(uint8_t option) { return option == telnet_echo || option == telnet_sga || option == telnet_binary; }

// The caller echoing too would double every key.
bool caller_may(uint8_t option) { return option == telnet_sga || option == telnet_binary; }

void send(std::string& out, uint8_t verb, uint8_t option) {
    out.push_back(static_cast<char>(telnet_iac));
    out.push_back(static_cast<char>(verb));
    out.push_back(static_cast<char>(option));
}

void answer(TelnetSession& session, uint8_t verb, uint8_t option, std::string& replies) {
    const bool about_us = verb == telnet_do || verb == telnet_dont;
    const bool enable = verb == telnet_do || verb == telnet_will;
    const uint8_t yes = about_us ? telnet_will : telnet_do;
    const uint8_t no = about_us ? telnet_wont : telnet_dont;
    if (!(about_us ? we_agree_to(option) : caller_may(option))) {
        // The option stays off: a request is refused, a WONT or DONT confirms it.
        if (enable) send(replies, no, option);
        return;
    }
    TelnetOptionState& state = about_us ? session.ours[option] : session.theirs[option];
    if (enable) {
        if (state == TelnetOptionState::off) send(replies, yes, option);
        state = TelnetOptionState::on;  // from `asked` this was the answer to our offer
    } else {
        if (state == TelnetOptionState::on) send(replies, no, option);
        state = TelnetOptionState::off;  // from `asked` the offer was refused
    }
}

// The byte after an IAC.
void command(TelnetSession& session, uint8_t byte, uint8_t* data, size_t& count) {
    session.input = TelnetSession::Input::data;
    if (byte == telnet_iac) {
        data[count++] = byte;
        session.after_cr = false;
    } else if (byte >= telnet_will) {
        session.verb = byte;
        session.input = TelnetSession::Input::option;
    } else if (byte == telnet_sb) {
        session.input = TelnetSession::Input::subnegotiation;
    }
    // NOP, GA, AYT, BRK, IP, AO, EC, EL, DM, a stray SE: nothing the door needs. AYT goes
    // unanswered, since any visible answer would land in the middle of the door's screen.
}

}  // namespace

void telnet_start(TelnetSession& session, std::string& out) {
    session = TelnetSession{};
    for (uint8_t option : {telnet_echo, telnet_sga, telnet_binary}) {
        send(out, telnet_will, option);
        session.ours[option] = TelnetOptionState::asked;
    }
    for (uint8_t option : {telnet_binary, telnet_sga}) {
        send(out, telnet_do, option);
        session.theirs[option] = TelnetOptionState::asked;
    }
}

size_t telnet_decode(TelnetSession& session, std::span<const uint8_t> in, uint8_t* data, std::string& replies) {
    using Input = TelnetSession::Input;
    size_t count = 0;
    for (const uint8_t byte : in) {
        switch (session.input) {
            case Input::data:
                if (byte == telnet_iac) {
                    session.input = Input::command;
                } else if (session.after_cr && (byte == 0 || byte == '\n')) {
                    session.after_cr = false;
                } else {
                    data[count++] = byte;
                    session.after_cr = byte == '\r';
                }
                break;
            case Input::command: command(session, byte, data, count); break;
            case Input::option:
                answer(session, session.verb, byte, replies);
                session.input = Input::data;
                break;
            case Input::subnegotiation:
                if (byte == telnet_iac) session.input = Input::subnegotiation_command;
                break;
            case Input::subnegotiation_command:
                if (byte == telnet_se)
                    session.input = Input::data;
                else if (byte == telnet_iac)
                    session.input = Input::subnegotiation;  // a doubled 0xFF of its contents
                else
                    command(session, byte, data, count);  // cut short: a lost SE must not swallow the call
                break;
        }
    }
    return count;
}

size_t telnet_encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written) {
    size_t taken = 0;
    written = 0;
    for (; taken < in.size(); ++taken) {
        const uint8_t byte = in[taken];
        const size_t length = byte == telnet_iac ? 2 : 1;
        if (out.size() - written < length) break;
        out[written++] = byte;
        if (byte == telnet_iac) out[written++] = byte;
    }
    return taken;
}

}  // namespace posix
