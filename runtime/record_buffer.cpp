/*
 * Moves bytes between a record file's buffer and its handle, keeping the handle's place in step
 * with the record position.
 */
#include "runtime/record_buffer.h"

#include "pc/host.h"
#include "runtime/program.h"

namespace rt::record_buffer {

constexpr int not_open = 103;

void check(int error, std::string_view file) {
    if (error != pc::backend::dos_ok) io_error(error, file);
}

void require_open(const RecordFile& f) {
    if (f.handle < 0) io_error(not_open, f.name);
}

int write_all(int handle, const char* bytes, size_t count) {
    size_t done = 0;
    if (const int error = pc::files().write(handle, bytes, count, done)) return error;
    return done < count ? short_write : pc::backend::dos_ok;
}

int write_out(RecordFile& f) {
    if (!f.write_behind) return pc::backend::dos_ok;
    // The count is saved and the buffer emptied before writing, so a failed write is not tried
    // again by a later flush or close.
    const size_t count = f.buffer_end;
    f.write_behind = false;
    f.buffer_pos = f.buffer_end = 0;
    return write_all(f.handle, f.buffer.data(), count);
}

int drop_read_ahead(RecordFile& f) {
    if (f.write_behind) return pc::backend::dos_ok;
    // With 100-byte records and 250 bytes read, two records used leave the handle at 250, so it is
    // sought back to 200. A used-up buffer needs no seek.
    const bool moved_on = f.buffer_pos < f.buffer_end;
    f.buffer_pos = f.buffer_end = 0;
    return moved_on ? pc::files().seek(f.handle, uint64_t{f.position} * f.record_size) : pc::backend::dos_ok;
}

size_t fill_read_ahead(RecordFile& f) {
    size_t done = 0;
    // Discards unread bytes, so a straddling record's first part must be taken beforehand.
    f.buffer_pos = f.buffer_end = 0;
    check(pc::files().read(f.handle, f.buffer.data(), f.buffer.size(), done), f.name);
    f.buffer_end = done;
    return done;
}

}  // namespace rt::record_buffer
