#pragma once
#include <cstdint>

#include "runtime/files.h"

namespace rt {

// One pass through a whole record file, from its first record to its last (the purge, the
// conversion, the delete, the alias scan): read ahead or written behind in large pieces,
// each record used where it lies in them, so that a pass moves every byte once.
struct RecordPass {
    static constexpr uint32_t buffer_bytes = 64 * 1024;

    RecordFile& file;
    // record_size bytes, where a record that straddles the edge of a piece is put together.
    void* spare;

    // The next record, where it was read: valid until the next operation on the file.
    const void* next();
    // The place to build the next record in, then put() writes the record built there.
    // Nothing else may be done with the file in between.
    void* room();
    void put(const void* room);
};

// The file opened anew for a pass: an existing one read from its first record, a new one
// (truncated) written from its first.
RecordPass pass_reading(RecordFile& f, uint16_t record_size, void* spare,
                        uint32_t buffer_bytes = RecordPass::buffer_bytes);
RecordPass pass_writing(RecordFile& f, uint16_t record_size, void* spare,
                        uint32_t buffer_bytes = RecordPass::buffer_bytes);

}  // namespace rt
