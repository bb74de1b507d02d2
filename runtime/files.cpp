/*
 * Reads and writes files of fixed-size records and files of text lines through the machine's file
 * calls. A record file may have a buffer, which holds either bytes read ahead or bytes written
 * behind, so a change of direction first writes out or drops what is there. Its position counts
 * records as the caller sees them, however far the handle has read ahead. A text file's buffer
 * holds unread input or unwritten lines, as its flags tell. After assign, reset or rewrite opens
 * the file, and close writes what is left.
 */
#include "runtime/files.h"

#include <algorithm>
#include <cstring>

#include "pc/host.h"
#include "runtime/program.h"
#include "runtime/record_buffer.h"

namespace rt {
namespace {

using namespace record_buffer;

constexpr int not_open = 103;
constexpr int not_open_for_input = 104;
constexpr int not_open_for_output = 105;

constexpr char ctrl_z = 26;
constexpr size_t max_line = 255;
constexpr size_t text_buffer_size = 4096;

// With buffer_bytes 0 the buffer stays empty, which read_record and write_record take as the sign
// to go straight to the file.
void start_buffer(RecordFile& f, uint32_t buffer_bytes) {
    f.buffer.assign(buffer_bytes, '\0');
    f.buffer_pos = f.buffer_end = 0;
    f.write_behind = false;
}

// Reopening a file that is still open closes it first, so its handle is not lost. The file
// counts as closed afterwards even when the close fails; returns the error of giving the
// file what was written behind, else that of the close.
int close_if_open(RecordFile& f) {
    const int handle = f.handle;
    if (handle < 0) return pc::backend::dos_ok;
    const int pending = write_out(f);
    f.handle = -1;
    f.buffer = {};
    f.buffer_pos = f.buffer_end = 0;
    const int closed = pc::files().close(handle);
    return pending ? pending : closed;
}

int close_if_open(TextFile& f) {
    const int handle = f.handle;
    // write_line leaves less than text_buffer_size bytes behind, and they go out here. An input
    // buffer is just dropped.
    const int pending = handle >= 0 && f.output && !f.buffer.empty()
                            ? write_all(handle, f.buffer.data(), f.buffer.size())
                            : pc::backend::dos_ok;
    f.handle = -1;
    f.input = false;
    f.output = false;
    f.buffer.clear();
    f.buffer_pos = 0;
    f.at_end = false;
    if (handle < 0) return pc::backend::dos_ok;
    const int closed = pc::files().close(handle);
    return pending ? pending : closed;
}

void require_input(const TextFile& f) {
    if (f.handle < 0 || !f.input) io_error(not_open_for_input, f.name);
}

// True when a byte is waiting in the buffer; refills it from the file when it ran dry.
bool fill(TextFile& f) {
    // For a file of 10 bytes the first read shrinks the buffer to 10; once those are used, the
    // next read gives 0 and sets at_end, after which the file is not asked again.
    if (f.buffer_pos < f.buffer.size()) return true;
    if (f.at_end) return false;
    f.buffer.resize(text_buffer_size);
    size_t done = 0;
    const int error = pc::files().read(f.handle, f.buffer.data(), f.buffer.size(), done);
    // Emptied on an error before check sees it, so the filler bytes of the resize cannot pass for
    // text.
    f.buffer.resize(error == pc::backend::dos_ok ? done : 0);
    f.buffer_pos = 0;
    check(error, f.name);
    if (done == 0) f.at_end = true;
    return done > 0;
}

}  // namespace

uint8_t file_mode = 2;

void assign(RecordFile& f, std::string_view name) {
    f = RecordFile{};
    f.name = std::string(name);
}

void reopen(RecordFile& f) {
    require_open(f);
    // The old file's open goes whatever its close says; opening the name anew fails as it
    // should when no file has it any more.
    pc::files().close(f.handle);
    // Should the open below fail, f then counts as closed instead of keeping a dead handle.
    f.handle = -1;
    int handle = -1;
    check(pc::files().open(f.name, file_mode, handle), f.name);
    f.handle = handle;
    // The new handle starts at the file's beginning; position 3 with records of 100 bytes puts it
    // at byte 300.
    check(pc::files().seek(f.handle, uint64_t{f.position} * f.record_size), f.name);
}

// On any error f is left closed, with its name kept, so the caller may try again.
int try_reset(RecordFile& f, uint16_t record_size, uint32_t buffer_bytes) {
    if (const int error = close_if_open(f)) return error;
    int handle = -1;
    if (const int error = pc::files().open(f.name, file_mode, handle)) return error;
    f.handle = handle;
    f.record_size = record_size;
    f.position = 0;
    start_buffer(f, buffer_bytes);
    return pc::backend::dos_ok;
}

void reset(RecordFile& f, uint16_t record_size, uint32_t buffer_bytes) {
    check(try_reset(f, record_size, buffer_bytes), f.name);
}

void rewrite(RecordFile& f, uint16_t record_size, uint32_t buffer_bytes) {
    check(close_if_open(f), f.name);
    int handle = -1;
    check(pc::files().create(f.name, handle), f.name);
    f.handle = handle;
    f.record_size = record_size;
    f.position = 0;
    start_buffer(f, buffer_bytes);
}

void read_record(RecordFile& f, void* record) {
    require_open(f);
    if (f.buffer.empty()) {
        size_t done = 0;
        check(pc::files().read(f.handle, record, f.record_size, done), f.name);
        // A part of a record at the file's end is an error too, and the position does not advance.
        if (done < f.record_size) io_error(read_past_end, f.name);
    } else {
        check(write_out(f), f.name);
        // A record may straddle the end of what was read ahead; the buffer is refilled whole,
        // so that the reads stay aligned to the buffer's size.
        auto* bytes = static_cast<char*>(record);
        // With a buffer of 256 bytes and records of 100, the third record takes the last 56 bytes,
        // then 44 more after a refill.
        for (size_t need = f.record_size; need > 0;) {
            if (f.buffer_pos == f.buffer_end && fill_read_ahead(f) == 0) io_error(read_past_end, f.name);
            const size_t n = std::min(need, f.buffer_end - f.buffer_pos);
            std::memcpy(bytes, f.buffer.data() + f.buffer_pos, n);
            f.buffer_pos += n;
            bytes += n;
            need -= n;
        }
    }
    ++f.position;
}

void write_record(RecordFile& f, const void* record) {
    require_open(f);
    if (f.buffer.empty()) {
        check(write_all(f.handle, static_cast<const char*>(record), f.record_size), f.name);
    } else {
        check(drop_read_ahead(f), f.name);
        // The file is given full buffers only, whatever the record size.
        const auto* bytes = static_cast<const char*>(record);
        for (size_t left = f.record_size; left > 0;) {
            const size_t n = std::min(left, f.buffer.size() - f.buffer_end);
            std::memcpy(f.buffer.data() + f.buffer_end, bytes, n);
            // Set in each round, so that the rest of a record stored after a write_out halfway
            // through it is marked as well.
            f.write_behind = true;
            f.buffer_end += n;
            bytes += n;
            left -= n;
            if (f.buffer_end == f.buffer.size()) check(write_out(f), f.name);
        }
    }
    ++f.position;
}

void seek(RecordFile& f, uint32_t record_number) {
    require_open(f);
    // Must come before the handle moves, since the bytes written behind belong at the old place.
    check(write_out(f), f.name);
    f.buffer_pos = f.buffer_end = 0;
    // Widened before multiplying: record 100,000,000 of 100 bytes starts at 10,000,000,000, past
    // 32 bits.
    check(pc::files().seek(f.handle, uint64_t{record_number} * f.record_size), f.name);
    f.position = record_number;
}

uint32_t file_pos(const RecordFile& f) {
    require_open(f);
    return f.position;
}

uint32_t file_size(RecordFile& f) {
    require_open(f);
    // Records still in the buffer count towards the size only once the file has them.
    check(write_out(f), f.name);
    uint64_t bytes = 0;
    check(pc::files().size(f.handle, bytes), f.name);
    // A part of a record at the end is not counted: 250 bytes in records of 100 make 2.
    return f.record_size ? static_cast<uint32_t>(bytes / f.record_size) : 0;
}

void replace(RecordFile& f, std::string_view target) {
    check(pc::files().replace(f.name, target), f.name);
    // From here on f stands for the target, so a later reset or erase works on that name.
    f.name = std::string(target);
}

// Both names must be found: a missing file is not the same as anything, even itself.
bool same_file(std::string_view a, std::string_view b) {
    pc::backend::FileIdentity first, second;
    return pc::files().identify(a, first) == pc::backend::dos_ok &&
           pc::files().identify(b, second) == pc::backend::dos_ok && first == second;
}

// The size is asked anew each time, which also writes out the buffer.
bool eof(RecordFile& f) { return file_pos(f) >= file_size(f); }

void flush(RecordFile& f) {
    require_open(f);
    // The buffer goes first, as the file system can flush only what it has been given.
    check(write_out(f), f.name);
    check(pc::files().flush(f.handle), f.name);
}

void close(RecordFile& f) {
    require_open(f);
    check(close_if_open(f), f.name);
}

void erase(RecordFile& f) { check(pc::files().erase(f.name), f.name); }

void rename(RecordFile& f, std::string_view new_name) {
    check(pc::files().rename(f.name, new_name), f.name);
    f.name = std::string(new_name);
}

void link(RecordFile& f, std::string_view second_name) { check(pc::files().link(f.name, second_name), f.name); }

void assign(TextFile& f, std::string_view name) {
    f = TextFile{};
    f.name = std::string(name);
}

int try_reset(TextFile& f, uint8_t open_mode) {
    if (const int error = close_if_open(f)) return error;
    int handle = -1;
    const int error = pc::files().open(f.name, open_mode, handle);
    if (error != pc::backend::dos_ok) return error;
    f.handle = handle;
    f.input = true;
    return pc::backend::dos_ok;
}

void reset(TextFile& f, uint8_t open_mode) { check(try_reset(f, open_mode), f.name); }

// At the end of the file the line comes back empty, just like a blank line; eof tells them apart.
void read_line(TextFile& f, Text& line) {
    require_input(f);
    line.length = 0;
    while (fill(f)) {
        const char c = f.buffer[f.buffer_pos];
        if (c == ctrl_z) {
            // The end mark ends the text even if bytes follow it: with at_end set and the buffer
            // empty, fill gives false from now on.
            f.at_end = true;
            f.buffer.clear();
            f.buffer_pos = 0;
            return;
        }
        ++f.buffer_pos;
        if (c == '\r') {
            // The CR may be the buffer's last byte, so fill fetches more before the LF is looked
            // for.
            if (fill(f) && f.buffer[f.buffer_pos] == '\n') ++f.buffer_pos;
            return;
        }
        if (c == '\n' && f.lf_ends_line) return;
        // Characters past 255 are read and dropped, so the next call starts at the next line and
        // the length byte cannot wrap.
        if (line.length < max_line) line.chars[line.length++] = c;
    }
}

void rewrite(TextFile& f) {
    check(close_if_open(f), f.name);
    int handle = -1;
    check(pc::files().create(f.name, handle), f.name);
    f.handle = handle;
    f.output = true;
}

void write_line(TextFile& f, std::string_view text) {
    if (f.handle < 0 || !f.output) io_error(not_open_for_output, f.name);
    f.buffer.insert(f.buffer.end(), text.begin(), text.end());
    f.buffer.push_back('\r');
    f.buffer.push_back('\n');
    // Lines are added whole, so the buffer may grow past this size before it is written in one go.
    if (f.buffer.size() < text_buffer_size) return;
    const int error = write_all(f.handle, f.buffer.data(), f.buffer.size());
    // Cleared before the error is checked, so that a later close does not write the same bytes
    // again.
    f.buffer.clear();
    check(error, f.name);
}

bool eof(TextFile& f) {
    require_input(f);
    // The end mark is only looked at, not taken, so repeated calls give the same answer.
    return !fill(f) || f.buffer[f.buffer_pos] == ctrl_z;
}

void close(TextFile& f) {
    if (f.handle < 0) io_error(not_open, f.name);
    check(close_if_open(f), f.name);
}

}  // namespace rt
