#include "runtime/files.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "runtime/program.h"

namespace rt {
namespace {

constexpr int read_past_end = 100;
constexpr int short_write = 101;
constexpr int not_open = 103;
constexpr int not_open_for_input = 104;
constexpr int not_open_for_output = 105;

constexpr char ctrl_z = 26;
constexpr size_t max_line = 255;
constexpr size_t text_buffer_size = 4096;

void check(int error) {
    if (error != pc::backend::dos_ok) io_error(error);
}

void require_open(const RecordFile& f) {
    if (f.handle < 0) io_error(not_open);
}

// Record by record, a file that follows its name is checked for having been replaced; a
// file read or written in large pieces is used by its program alone.
void require_named_file(RecordFile& f) {
    require_open(f);
    if (!f.follows_name || !f.buffer.empty()) return;
    pc::backend::FileIdentity held, named;
    check(pc::files().identify(f.handle, held));
    check(pc::files().identify(f.name, named));
    if (held == named) return;
    const uint32_t position = f.position;
    pc::files().close(f.handle);
    f.handle = -1;
    int handle = -1;
    check(pc::files().open(f.name, file_mode, handle));
    f.handle = handle;
    check(pc::files().seek(f.handle, uint64_t{position} * f.record_size));
}

// Writes all of `bytes` to the file: the DOS error, or 101 when it took fewer.
int write_all(int handle, const char* bytes, size_t count) {
    size_t done = 0;
    if (const int error = pc::files().write(handle, bytes, count, done)) return error;
    return done < count ? short_write : pc::backend::dos_ok;
}

// Gives the file the records written behind; returns the error as write_all does.
int write_out(RecordFile& f) {
    if (!f.write_behind) return pc::backend::dos_ok;
    const size_t count = f.buffer_end;
    f.write_behind = false;
    f.buffer_pos = f.buffer_end = 0;
    return write_all(f.handle, f.buffer.data(), count);
}

// Drops what was read ahead; the file's position, which had moved on past it, goes back to
// record `position`.
int drop_read_ahead(RecordFile& f) {
    if (f.write_behind) return pc::backend::dos_ok;
    const bool moved_on = f.buffer_pos < f.buffer_end;
    f.buffer_pos = f.buffer_end = 0;
    return moved_on ? pc::files().seek(f.handle, uint64_t{f.position} * f.record_size) : pc::backend::dos_ok;
}

// Reads the next buffer's worth ahead, once what was read before is used up; returns the
// bytes read, 0 at the end of the file.
size_t fill_read_ahead(RecordFile& f) {
    size_t done = 0;
    f.buffer_pos = f.buffer_end = 0;
    check(pc::files().read(f.handle, f.buffer.data(), f.buffer.size(), done));
    f.buffer_end = done;
    return done;
}

void start_buffer(RecordFile& f) {
    f.buffer.assign(record_buffer_size, '\0');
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
    if (f.handle < 0 || !f.input) io_error(not_open_for_input);
}

// True when a byte is waiting in the buffer; refills it from the file when it ran dry.
bool fill(TextFile& f) {
    if (f.buffer_pos < f.buffer.size()) return true;
    if (f.at_end) return false;
    f.buffer.resize(text_buffer_size);
    size_t done = 0;
    const int error = pc::files().read(f.handle, f.buffer.data(), f.buffer.size(), done);
    f.buffer.resize(error == pc::backend::dos_ok ? done : 0);
    f.buffer_pos = 0;
    check(error);
    if (done == 0) f.at_end = true;
    return done > 0;
}

}  // namespace

uint8_t file_mode = 2;
uint32_t record_buffer_size = 0;

void assign(RecordFile& f, std::string_view name) {
    f = RecordFile{};
    f.name = std::string(name);
}

void follow_name(RecordFile& f) { f.follows_name = true; }

int try_reset(RecordFile& f, uint16_t record_size) {
    if (const int error = close_if_open(f)) return error;
    int handle = -1;
    if (const int error = pc::files().open(f.name, file_mode, handle)) return error;
    f.handle = handle;
    f.record_size = record_size;
    f.position = 0;
    start_buffer(f);
    return pc::backend::dos_ok;
}

void reset(RecordFile& f, uint16_t record_size) { check(try_reset(f, record_size)); }

void rewrite(RecordFile& f, uint16_t record_size) {
    check(close_if_open(f));
    int handle = -1;
    check(pc::files().create(f.name, handle));
    f.handle = handle;
    f.record_size = record_size;
    f.position = 0;
    start_buffer(f);
}

void read_record(RecordFile& f, void* record) {
    require_named_file(f);
    if (f.buffer.empty()) {
        size_t done = 0;
        check(pc::files().read(f.handle, record, f.record_size, done));
        if (done < f.record_size) io_error(read_past_end);
    } else {
        check(write_out(f));
        // A record may straddle the end of what was read ahead; the buffer is refilled whole,
        // so that the reads stay aligned to the buffer's size.
        auto* bytes = static_cast<char*>(record);
        for (size_t need = f.record_size; need > 0;) {
            if (f.buffer_pos == f.buffer_end && fill_read_ahead(f) == 0) io_error(read_past_end);
            const size_t n = std::min(need, f.buffer_end - f.buffer_pos);
            std::memcpy(bytes, f.buffer.data() + f.buffer_pos, n);
            f.buffer_pos += n;
            bytes += n;
            need -= n;
        }
    }
    ++f.position;
}

const void* read_record_in_place(RecordFile& f, void* spare) {
    require_open(f);
    if (!f.buffer.empty()) {
        check(write_out(f));
        if (f.buffer_pos == f.buffer_end && fill_read_ahead(f) == 0) io_error(read_past_end);
        if (f.buffer_end - f.buffer_pos >= f.record_size) {
            const char* record = f.buffer.data() + f.buffer_pos;
            f.buffer_pos += f.record_size;
            ++f.position;
            return record;
        }
    }
    read_record(f, spare);
    return spare;
}

void write_record(RecordFile& f, const void* record) {
    require_named_file(f);
    if (f.buffer.empty()) {
        check(write_all(f.handle, static_cast<const char*>(record), f.record_size));
    } else {
        check(drop_read_ahead(f));
        // The file is given full buffers only, whatever the record size.
        const auto* bytes = static_cast<const char*>(record);
        for (size_t left = f.record_size; left > 0;) {
            const size_t n = std::min(left, f.buffer.size() - f.buffer_end);
            std::memcpy(f.buffer.data() + f.buffer_end, bytes, n);
            f.write_behind = true;
            f.buffer_end += n;
            bytes += n;
            left -= n;
            if (f.buffer_end == f.buffer.size()) check(write_out(f));
        }
    }
    ++f.position;
}

void* record_room(RecordFile& f, void* spare) {
    require_open(f);
    if (!f.buffer.empty()) {
        check(drop_read_ahead(f));
        if (f.buffer.size() - f.buffer_end >= f.record_size) return f.buffer.data() + f.buffer_end;
    }
    return spare;
}

void write_record_room(RecordFile& f, const void* room) {
    require_open(f);
    if (f.buffer.empty() || room != f.buffer.data() + f.buffer_end) {
        write_record(f, room);
        return;
    }
    f.write_behind = true;
    f.buffer_end += f.record_size;
    ++f.position;
    if (f.buffer_end == f.buffer.size()) check(write_out(f));
}

void seek(RecordFile& f, uint32_t record_number) {
    require_named_file(f);
    check(write_out(f));
    f.buffer_pos = f.buffer_end = 0;
    check(pc::files().seek(f.handle, uint64_t{record_number} * f.record_size));
    f.position = record_number;
}

uint32_t file_pos(const RecordFile& f) {
    require_open(f);
    return f.position;
}

uint32_t file_size(RecordFile& f) {
    require_named_file(f);
    check(write_out(f));
    uint64_t bytes = 0;
    check(pc::files().size(f.handle, bytes));
    return f.record_size ? static_cast<uint32_t>(bytes / f.record_size) : 0;
}

void replace(RecordFile& f, std::string_view target) {
    check(pc::files().replace(f.name, target));
    f.name = std::string(target);
}

bool eof(RecordFile& f) { return file_pos(f) >= file_size(f); }

void flush(RecordFile& f) {
    require_open(f);
    check(write_out(f));
    check(pc::files().flush(f.handle));
}

void close(RecordFile& f) {
    require_open(f);
    check(close_if_open(f));
}

void erase(RecordFile& f) { check(pc::files().erase(f.name)); }

void rename(RecordFile& f, std::string_view new_name) {
    check(pc::files().rename(f.name, new_name));
    f.name = std::string(new_name);
}

void link(RecordFile& f, std::string_view second_name) { check(pc::files().link(f.name, second_name)); }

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

void reset(TextFile& f, uint8_t open_mode) { check(try_reset(f, open_mode)); }

void read_line(TextFile& f, Text& line) {
    require_input(f);
    line.length = 0;
    while (fill(f)) {
        const char c = f.buffer[f.buffer_pos];
        if (c == ctrl_z) {
            f.at_end = true;
            f.buffer.clear();
            f.buffer_pos = 0;
            return;
        }
        ++f.buffer_pos;
        if (c == '\r') {
            if (fill(f) && f.buffer[f.buffer_pos] == '\n') ++f.buffer_pos;
            return;
        }
        if (c == '\n' && f.lf_ends_line) return;
        if (line.length < max_line) line.chars[line.length++] = c;
    }
}

void rewrite(TextFile& f) {
    check(close_if_open(f));
    int handle = -1;
    check(pc::files().create(f.name, handle));
    f.handle = handle;
    f.output = true;
}

void write_line(TextFile& f, std::string_view text) {
    if (f.handle < 0 || !f.output) io_error(not_open_for_output);
    f.buffer.insert(f.buffer.end(), text.begin(), text.end());
    f.buffer.push_back('\r');
    f.buffer.push_back('\n');
    if (f.buffer.size() < text_buffer_size) return;
    const int error = write_all(f.handle, f.buffer.data(), f.buffer.size());
    f.buffer.clear();
    check(error);
}

bool eof(TextFile& f) {
    require_input(f);
    return !fill(f) || f.buffer[f.buffer_pos] == ctrl_z;
}

void close(TextFile& f) {
    if (f.handle < 0) io_error(not_open);
    check(close_if_open(f));
}

}  // namespace rt
