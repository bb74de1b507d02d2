#pragma once
#include <cstddef>

#include "runtime/files.h"

// The buffer of a record file, shared by its plain operations and its sequential passes.
namespace rt::record_buffer {

constexpr int read_past_end = 100;
constexpr int short_write = 101;

// A failed file operation stops the program with the numbered I/O error.
void check(int error, std::string_view file);
void require_open(const RecordFile& f);
// Writes all of `bytes` to the file: the DOS error, or 101 when it took fewer.
int write_all(int handle, const char* bytes, size_t count);
// Gives the file the records written behind; returns the error as write_all does.
int write_out(RecordFile& f);
// Drops what was read ahead; the file's position, which had moved on past it, goes back to
// record `position`.
int drop_read_ahead(RecordFile& f);
// Reads the next buffer's worth ahead, once what was read before is used up; returns the
// bytes read, 0 at the end of the file.
size_t fill_read_ahead(RecordFile& f);

}  // namespace rt::record_buffer
