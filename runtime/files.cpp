#include "runtime/files.h"

#include "pc/machine.h"
#include "runtime/program.h"

namespace rt {
namespace {

constexpr int read_past_end = 100;
constexpr int short_write = 101;
constexpr int not_open = 103;
constexpr int not_open_for_input = 104;

constexpr char ctrl_z = 26;
constexpr size_t max_line = 255;
constexpr size_t text_buffer_size = 4096;

void check(int error) {
    if (error != pc::backend::dos_ok) io_error(error);
}

void require_open(const RecordFile& f) {
    if (f.handle < 0) io_error(not_open);
}

// Reopening a file that is still open closes it first, so its handle is not lost. The file
// counts as closed afterwards even when the close fails; returns the DOS error.
int close_if_open(RecordFile& f) {
    const int handle = f.handle;
    f.handle = -1;
    return handle < 0 ? pc::backend::dos_ok : pc::files().close(handle);
}

int close_if_open(TextFile& f) {
    const int handle = f.handle;
    f.handle = -1;
    f.input = false;
    f.buffer.clear();
    f.buffer_pos = 0;
    f.at_end = false;
    return handle < 0 ? pc::backend::dos_ok : pc::files().close(handle);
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

void assign(RecordFile& f, std::string_view name) {
    f = RecordFile{};
    f.name = std::string(name);
}

void reset(RecordFile& f, uint16_t record_size) {
    check(close_if_open(f));
    int handle = -1;
    check(pc::files().open(f.name, file_mode, handle));
    f.handle = handle;
    f.record_size = record_size;
    f.position = 0;
}

void rewrite(RecordFile& f, uint16_t record_size) {
    check(close_if_open(f));
    int handle = -1;
    check(pc::files().create(f.name, handle));
    f.handle = handle;
    f.record_size = record_size;
    f.position = 0;
}

void read_record(RecordFile& f, void* record) {
    require_open(f);
    size_t done = 0;
    check(pc::files().read(f.handle, record, f.record_size, done));
    if (done < f.record_size) io_error(read_past_end);
    ++f.position;
}

void write_record(RecordFile& f, const void* record) {
    require_open(f);
    size_t done = 0;
    check(pc::files().write(f.handle, record, f.record_size, done));
    if (done < f.record_size) io_error(short_write);
    ++f.position;
}

void seek(RecordFile& f, uint32_t record_number) {
    require_open(f);
    check(pc::files().seek(f.handle, uint64_t{record_number} * f.record_size));
    f.position = record_number;
}

uint32_t file_pos(const RecordFile& f) {
    require_open(f);
    return f.position;
}

uint32_t file_size(RecordFile& f) {
    require_open(f);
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
        if (c == '\n') return;
        if (line.length < max_line) line.chars[line.length++] = c;
    }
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
