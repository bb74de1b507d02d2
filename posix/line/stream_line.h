#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/backend/clock.h"
#include "pc/backend/line.h"
#include "posix/clock/poll_waiter.h"
#include "posix/codecs/byte_queue.h"
#include "posix/codecs/line_codec.h"
#include "posix/line/hangup_signals.h"

namespace posix {

// The caller's connection behind a COM port, whatever its kind: bytes come from an input
// descriptor and go to an output descriptor, the same one for a socket or a terminal, two
// for standard input and output on pipes. Reads and writes go through bounded buffers that
// the host's waits fill and empty, so a caller who stops reading makes the drivers wait
// instead of memory growing; the line's codec (posix/codecs/line_codec.h) sits between the
// buffers and the descriptors. End of file, EIO, a reset, POLLHUP or POLLERR, and a hang-up
// signal from the BBS (posix/line/hangup_signals.h) are a lost carrier. The call begins
// once the caller is connected and the program has opened the port (raised DTR): only then
// does the line read the caller or send anything, telnet's offer and the character set
// question first, so that a line the program never opens sends nothing at all. While the
// codec asks the caller's terminal for its character set, the door's output waits as for a
// caller who does not read (clear to send is off), for charset_probe_ms at most.
//
// The kinds (tcp, fd, stdio, pty, tty) differ only in how they come by their descriptors
// and in what carrier, clear to send, DTR and speed mean for them. Whoever adds a line to a
// waiter, and its output_source(), removes both before the line goes. The clock bounds the
// end's wait for held output, and must outlive the line.
class StreamLine : public pc::backend::Line, public WaitSource {
public:
    static constexpr size_t input_capacity = 16 * 1024;
    static constexpr size_t output_capacity = 64 * 1024;
    // This much output more than the last send left is sent at once, not at the next wait.
    static constexpr size_t send_at_once = 4 * 1024;
    // How long the end of the program waits for held output to leave.
    static constexpr int finish_ms = 2000;
    // How long the caller's terminal has to answer the character set probe: time enough
    // for a terminal across the world, short enough not to hold up the first screen.
    static constexpr int charset_probe_ms = 1000;

    explicit StreamLine(pc::backend::Clock& line_clock, LineOptions options = {}) : clock(line_clock), codec(options) {}
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;
    ~StreamLine() override;

    bool carrier() override { return connected(); }
    bool clear_to_send() override;
    size_t read(uint8_t* buffer, size_t max) override;
    size_t write(const uint8_t* data, size_t count) override;
    void set_speed(uint32_t bits_per_second) override { speed_bps = bits_per_second; }
    // Raising DTR is the program opening the port. The connection belongs to whoever
    // handed it over; the kinds that can hang up say so.
    void set_dtr(bool on) override;

    int wait_fd() const override;
    short wait_events() const override;
    // A hang-up found while sending is news the program must act on: the wait after it
    // does not block.
    bool input_pending() const override { return hang_up_unseen; }
    // Until the end of the character set probe.
    int wake_within_ms() const override;
    void flush_output() override;
    void gather(short revents) override;

    // Polls the output descriptor for room while it is not the input's and output is held;
    // it has no descriptor otherwise.
    WaitSource& output_source() { return output_side; }

    // From now on the BBS's hang-up signals are news to this line; `signals` must outlive
    // it. A line that hears none has its carrier from the connection alone.
    void hear_hangups(HangupSignals& signals) { hangups = &signals; }

    // The end of the program: held output leaves (within finish_ms, or until the caller
    // hangs up), then the line lets go of its descriptors: closes those it owns, gives the
    // others back as it found them.
    virtual void finish();

    uint32_t speed() const { return speed_bps; }  // as the driver last set it
    size_t held_output() const { return output.size(); }
    size_t held_input() const { return input.size(); }

protected:
    // Who closes a line's descriptors once it lets go of them: the line itself; nobody,
    // since they were handed to the program and go back as they were found; or the device
    // of the kind that opened them.
    enum class Holder { line, lender, device };

    // The caller is connected through `in` and `out` (which may be the same descriptor),
    // both made non-blocking.
    void attach(int in, int out, Holder held_by);
    // Attached, and no hang-up signal has come.
    bool connected() const;
    // The BBS has sent a hang-up signal that this line hears.
    bool hangup_requested() const { return hangups != nullptr && hangups->requested(); }
    // The line's clock, which bounds the waits of the end.
    uint64_t now_ms() const { return clock.monotonic_ms(); }
    // Held output leaves (bounded by finish_ms), then the descriptors are let go.
    void close_gracefully();

private:
    enum class State { waiting, connected, gone };

    // The output descriptor's wait, when it is a descriptor of its own.
    class OutputSide final : public WaitSource {
    public:
        explicit OutputSide(StreamLine& owner) : line(owner) {}
        int wait_fd() const override;
        short wait_events() const override;
        void gather(short revents) override;

    private:
        StreamLine& line;
    };

    // Connected, with the port open: the codec starts, its opening (telnet's offer, the
    // character set question) the first output.
    void begin_call();
    size_t encode_output(const uint8_t* data, size_t count);
    void take_input(const uint8_t* raw, size_t count);
    // Reads what the descriptor holds now; false when it has ended.
    bool receive_input();
    void send_output();
    void hang_up();
    void let_go();
    // The character set probe had no answer in time.
    void stop_probing();
    // What the codec made of the caller's bytes: its replies go to the caller, the PC bytes
    // to the program.
    void pass_on(const uint8_t* decoded, size_t count);

    pc::backend::Clock& clock;
    HangupSignals* hangups = nullptr;
    State state = State::waiting;
    bool port_opened = false;  // DTR has been raised
    int in_fd = -1;
    int out_fd = -1;
    Holder holder = Holder::line;
    bool separate_output = false;  // out_fd is not the same file as in_fd
    bool output_is_socket = false;
    uint32_t speed_bps = 0;
    bool hang_up_unseen = false;
    size_t held_after_send = 0;  // what the last try to send left held
    uint64_t probe_deadline_ms = 0;
    ByteQueue input{input_capacity};
    ByteQueue output{output_capacity};
    LineCodec codec;
    std::string replies;  // telnet's answers and the probe's, for the caller
    OutputSide output_side{*this};
};

}  // namespace posix
