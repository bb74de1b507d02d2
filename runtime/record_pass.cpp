/*
 * Moves records through the file's buffer without copying them out: next hands out a pointer into
 * the bytes read ahead, and room and put build a record in place behind those already waiting.
 * Where a whole record does not fit, both fall back on the plain record operations and the spare
 * area.
 */
#include "runtime/record_pass.h"

#include "runtime/program.h"
#include "runtime/record_buffer.h"

namespace rt {

using namespace record_buffer;

RecordPass pass_reading(RecordFile& f, uint16_t record_size, void* spare, uint32_t buffer_bytes) {
    reset(f, record_size, buffer_bytes);
    return {f, spare};
}

RecordPass pass_writing(RecordFile& f, uint16_t record_size, void* spare, uint32_t buffer_bytes) {
    rewrite(f, record_size, buffer_bytes);
    return {f, spare};
}

const void* RecordPass::next() {
    require_open(file);
    check(write_out(file), file.name);
    if (!file.buffer.empty() && file.buffer_pos == file.buffer_end && fill_read_ahead(file) == 0)
        io_error(read_past_end, file.name);
    // A 250-byte buffer with 100-byte records yields two in place; the last 50 bytes begin a
    // third, which read_record puts together in spare.
    if (file.buffer_end - file.buffer_pos < file.record_size) {
        read_record(file, spare);
        return spare;
    }
    const char* record = file.buffer.data() + file.buffer_pos;
    file.buffer_pos += file.record_size;
    ++file.position;
    return record;
}

void* RecordPass::room() {
    require_open(file);
    check(drop_read_ahead(file), file.name);
    if (file.buffer.size() - file.buffer_end >= file.record_size) return file.buffer.data() + file.buffer_end;
    return spare;
}

void RecordPass::put(const void* room) {
    require_open(file);
    // The address tells where the record was built: at the buffer's free end it only needs
    // counting in, anywhere else it has to be written from there.
    if (room != file.buffer.data() + file.buffer_end) {
        write_record(file, room);
        return;
    }
    file.write_behind = true;
    file.buffer_end += file.record_size;
    ++file.position;
    if (file.buffer_end == file.buffer.size()) check(write_out(file), file.name);
}

}  // namespace rt
