#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/counted_string.h"

namespace rt {

// The process-wide open mode: the DOS access-and-sharing code used when an existing record
// file is opened. 2 (read and write, compatibility sharing) at program start.
extern uint8_t file_mode;

// Every operation below that fails stops the program with the numbered I/O error (the DOS
// error code; 100 reading past the end, 101 a short write, 103 a file that is not open,
// 104 a text file not open for input). The try_ forms return the error instead.

// A typed file of fixed-size records; positions count records from 0.
struct RecordFile {
    std::string name;
    int handle = -1;
    uint16_t record_size = 0;
    uint32_t position = 0;
};

void assign(RecordFile& f, std::string_view name);
void reset(RecordFile& f, uint16_t record_size);    // open existing, with file_mode
void rewrite(RecordFile& f, uint16_t record_size);  // create, truncating
void read_record(RecordFile& f, void* record);
void write_record(RecordFile& f, const void* record);
void seek(RecordFile& f, uint32_t record_number);
uint32_t file_pos(const RecordFile& f);
uint32_t file_size(RecordFile& f);  // whole records only
bool eof(RecordFile& f);
void flush(RecordFile& f);  // to stable storage
void close(RecordFile& f);
void erase(RecordFile& f);                               // the file must be closed
void rename(RecordFile& f, std::string_view new_name);  // the file must be closed
// The closed file takes the place of `target` in one atomic step, its data on stable
// storage first; at no moment is there no complete `target`.
void replace(RecordFile& f, std::string_view target);

// A text file read line by line: a line ends at CR (a following LF is skipped) or at a bare
// LF, Ctrl-Z ends the file, a line is cut at 255 characters (the rest is skipped), and
// reading past the end yields empty lines.
struct TextFile {
    std::string name;
    int handle = -1;
    bool input = false;
    std::vector<char> buffer;
    size_t buffer_pos = 0;
    bool at_end = false;  // Ctrl-Z seen or nothing more to read
};

void assign(TextFile& f, std::string_view name);
int try_reset(TextFile& f, uint8_t open_mode);  // open for reading; returns the DOS error
void reset(TextFile& f, uint8_t open_mode = 0);
void read_line(TextFile& f, Text& line);
bool eof(TextFile& f);
void close(TextFile& f);

}  // namespace rt
