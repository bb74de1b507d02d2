#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "pc/backend/console.h"
#include "posix/clock/poll_waiter.h"
#include "posix/codecs/key_tables.h"

namespace posix {

// The console without a terminal: nothing is drawn; keys come from a keyboard file whose
// bytes are typed keys (0 and a scan code for an extended key). A regular file is read
// whole at start; a FIFO is polled and read as a script writes to it. Keys are handed out
// as a person types them, at most one between two idle waits, so that a script's keys
// meet the program's prompts instead of piling up as type-ahead.
class HeadlessConsole final : public pc::backend::Console, public WaitSource {
public:
    HeadlessConsole() = default;
    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;
    ~HeadlessConsole() override;

    // An empty path: no keys at all. False, with a message naming KAVRO_KEYBOARD, when the
    // file cannot be opened or read.
    bool open_keyboard(const std::string& path, std::string& error);

    void present(const pc::backend::ScreenView&) override {}
    bool next_key(uint16_t& key_word) override;
    void beep() override {}
    // While the keyboard file has keys left or more may come through it.
    bool can_type() const override { return !keys.empty() || stream_fd >= 0; }

    int wait_fd() const override { return stream_fd; }
    bool input_pending() const override;
    void gather(short revents) override;

private:
    void take_bytes(const uint8_t* bytes, size_t count);
    void read_stream();
    void close_stream();

    std::deque<uint16_t> keys;
    KeyFileDecoder decoder;
    int stream_fd = -1;
    int fifo_writer_fd = -1;  // held open so that a script's writers may come and go
    bool key_given = false;   // a key went out since the last wait
};

}  // namespace posix
