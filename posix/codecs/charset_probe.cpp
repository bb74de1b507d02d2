/*
 * Takes cursor position reports out of the caller's input a byte at a time and turns three of them
 * into a verdict. Bytes that may belong to a report are held in the probe, across calls, until the
 * sequence completes and its position is recorded, or breaks off and goes to the typed queue ahead
 * of the byte that broke it. Once there is a verdict, from the third report or from giving up,
 * input goes straight to the queue.
 */
#include "posix/codecs/charset_probe.h"

namespace posix {
namespace {

constexpr uint8_t escape = 0x1B;
// Rows and columns of four digits at most: no terminal is larger, and the sequence fits.
constexpr uint8_t most_digits = 4;

using Reading = CharsetProbe::Reading;

bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

void start_sequence(CharsetProbe& probe) {
    probe.reading = Reading::escape;
    probe.sequence[0] = escape;
    probe.sequence_length = 1;
    probe.digits = 0;
    probe.row = probe.column = 0;
}

// What was read of a sequence is no report after all: the caller typed it.
void give_back_sequence(CharsetProbe& probe, ByteQueue& typed) {
    typed.put(probe.sequence.data(), probe.sequence_length);
    probe.sequence_length = 0;
    probe.reading = Reading::nothing;
}

bool add_digit(CharsetProbe& probe, uint16_t& number, uint8_t byte) {
    // A fifth digit fails the whole sequence, which keeps it within its 12 bytes: ESC, [, four
    // digits, a semicolon, four digits and R.
    if (probe.digits == most_digits) return false;
    ++probe.digits;
    number = static_cast<uint16_t>(number * 10 + (byte - '0'));
    return true;
}

// The next byte of a sequence that may be a report: true when it belongs to one.
bool continue_sequence(CharsetProbe& probe, uint8_t byte) {
    // The reading may move on even when the byte is refused; giving the sequence back then resets
    // it.
    switch (probe.reading) {
        case Reading::escape: probe.reading = Reading::bracket; return byte == '[';
        case Reading::bracket:
        case Reading::row:
            if (is_digit(byte)) {
                probe.reading = Reading::row;
                return add_digit(probe, probe.row, byte);
            }
            probe.reading = Reading::semicolon;
            probe.digits = 0;
            // The length does not count this byte yet, so more than 2 means ESC, [ and at least
            // one digit.
            return byte == ';' && probe.sequence_length > 2;
        case Reading::semicolon:
        case Reading::column:
            if (is_digit(byte)) {
                probe.reading = Reading::column;
                return add_digit(probe, probe.column, byte);
            }
            return byte == 'R' && probe.reading == Reading::column;
        case Reading::nothing: break;
    }
    return false;
}

bool one_column_on(const CursorPosition& before, const CursorPosition& after) {
    return after.row == before.row && after.column == before.column + 1;
}

// Columns 1, 2, 3 on one row give UTF-8; 1, 4, 6 give the PC set. The index stays in range because
// the third report sets the verdict, after which no byte is read as a sequence.
void note_report(CharsetProbe& probe) {
    probe.positions[probe.reports++] = {probe.row, probe.column};
    probe.sequence_length = 0;
    probe.reading = Reading::nothing;
    if (probe.reports < probe.positions.size()) return;
    const auto& [before, between, after] = probe.positions;
    const bool utf8 = one_column_on(before, between) && one_column_on(between, after);
    probe.verdict = utf8 ? ProbeVerdict::utf8 : ProbeVerdict::cp437;
}

// A byte outside any sequence, or one that ended a sequence as no report: an ESC may begin
// the next.
void take_plain(CharsetProbe& probe, uint8_t byte, ByteQueue& typed) {
    if (byte == escape)
        start_sequence(probe);
    else
        typed.put(&byte, 1);
}

}  // namespace

void charset_probe_take(CharsetProbe& probe, std::span<const uint8_t> in, ByteQueue& typed) {
    for (const uint8_t byte : in) {
        if (probe.verdict != ProbeVerdict::waiting) {
            typed.put(&byte, 1);
        } else if (probe.reading == Reading::nothing) {
            take_plain(probe, byte, typed);
        } else if (!continue_sequence(probe, byte)) {
            // The byte that broke the sequence is not in it yet and is judged afresh: of ESC ESC [
            // 1 ; 1 R the first ESC is typed text and the second begins a report.
            give_back_sequence(probe, typed);
            take_plain(probe, byte, typed);
        } else {
            probe.sequence[probe.sequence_length++] = byte;
            if (byte == 'R') note_report(probe);
        }
    }
}

void charset_probe_give_up(CharsetProbe& probe, ByteQueue& typed) {
    if (probe.verdict != ProbeVerdict::waiting) return;
    give_back_sequence(probe, typed);
    probe.verdict = ProbeVerdict::cp437;
}

void charset_probe_clean_up(const CharsetProbe& probe, std::string& to_caller) {
    if (probe.reports == 0) {
        to_caller += "\r\x1b[K";
        return;
    }
    const CursorPosition start = probe.positions[0];
    // The position goes back as it was reported, since both sequences count rows and columns from
    // 1.
    to_caller += "\x1b[" + std::to_string(start.row) + ";" + std::to_string(start.column) + "H\x1b[K";
}

}  // namespace posix
