#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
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
// 104 a text file not open for input, 105 one not open for output). The try_ forms return
// the error instead.

// Storage that starts on a page boundary. The kernel copies between the page cache and a
// buffer that starts inside a cache line far more slowly than to and from whole lines.
template <class T>
struct PageAligned {
    using value_type = T;
    static constexpr std::align_val_t alignment{4096};
    PageAligned() = default;
    template <class U>
    PageAligned(const PageAligned<U>&) {}  // NOLINT: allocators convert freely
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, size_t) { ::operator delete(p, alignment); }
    template <class U>
    bool operator==(const PageAligned<U>&) const {
        return true;
    }
};

// A typed file of fixed-size records; positions count records from 0.
struct RecordFile {
    std::string name;
    int handle = -1;
    uint16_t record_size = 0;
    uint32_t position = 0;
    // With a buffer: the bytes read ahead from record `position` on (buffer_pos to
    // buffer_end), or the records written before `position` that the file has not been given
    // yet (0 to buffer_end, write_behind set); never both.
    std::vector<char, PageAligned<char>> buffer;
    size_t buffer_pos = 0;
    size_t buffer_end = 0;
    bool write_behind = false;
};

void assign(RecordFile& f, std::string_view name);
// A file read and written record by record, opened anew by its name at the same record: for
// a file whose name another program has given to another file.
void reopen(RecordFile& f);
// Opening takes the bytes of read-ahead and write-behind the file gets. 0 gives every record
// to DOS on its own, as a file that other programs read and write meanwhile needs; a pass
// through a whole file (see record_pass.h) takes a large buffer. With a buffer the file is
// read and written in full buffers, so that records may straddle their edges; what was
// written reaches the file when the buffer is full or at the next read, seek, size query,
// flush or close, and a write error is reported there, with the number it would have had.
void reset(RecordFile& f, uint16_t record_size, uint32_t buffer_bytes = 0);     // open existing, with file_mode
int try_reset(RecordFile& f, uint16_t record_size, uint32_t buffer_bytes = 0);  // the same; returns the DOS error
void rewrite(RecordFile& f, uint16_t record_size, uint32_t buffer_bytes = 0);   // create, truncating
void read_record(RecordFile& f, void* record);
void write_record(RecordFile& f, const void* record);
void seek(RecordFile& f, uint32_t record_number);
uint32_t file_pos(const RecordFile& f);
uint32_t file_size(RecordFile& f);  // whole records only
bool eof(RecordFile& f);
void flush(RecordFile& f);  // to stable storage
void close(RecordFile& f);
void erase(RecordFile& f);                               // the file must be closed
void rename(RecordFile& f, std::string_view new_name);   // the file must be closed
void link(RecordFile& f, std::string_view second_name);  // the file must be closed; keeps its name
// The closed file takes the place of `target` in one atomic step, its data on stable
// storage first; at no moment is there no complete `target`.
void replace(RecordFile& f, std::string_view target);
// True when both names stand for one file (two names of a hard link).
bool same_file(std::string_view a, std::string_view b);

// A text file read line by line: a line ends at CR (a following LF is skipped), and at a
// bare LF only where lf_ends_line says so; Ctrl-Z ends the file, a line is cut at 255 characters (the rest is skipped), and
// reading past the end yields empty lines. Written, it is a sequence of lines ended by CR LF.
struct TextFile {
    std::string name;
    int handle = -1;
    bool input = false;
    bool output = false;  // the buffer then holds what the file has not been given yet
    std::vector<char> buffer;
    size_t buffer_pos = 0;
    bool at_end = false;  // Ctrl-Z seen or nothing more to read
    // A bare LF ends a line too: set for the files that Linux editors and BBS software write
    // with LF line ends (the control file, the drop files). Kept by reset; cleared by assign.
    bool lf_ends_line = false;
};

void assign(TextFile& f, std::string_view name);
int try_reset(TextFile& f, uint8_t open_mode);  // open for reading; returns the DOS error
void reset(TextFile& f, uint8_t open_mode = 0);
void read_line(TextFile& f, Text& line);
void rewrite(TextFile& f);  // create, truncating, for writing
void write_line(TextFile& f, std::string_view text);
bool eof(TextFile& f);
void close(TextFile& f);

}  // namespace rt
