#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/host.h"
#include "runtime/files.h"

namespace rt {

// A record file that programs share at the same moment (every node of the door, maint,
// convert). They coordinate through advisory locks that the host keeps for the file, which
// the system drops when a program ends, however it ends. On Linux they lie on a lock file
// beside it that only the file's writers may open (posix/files/lock_file.h), so that a user
// who may only read the file can hold up none of its programs; the lock file's name stays
// with the file's name, and so do its locks when another file takes the name.
//
// A program holds the file in use: shared by any number of programs that read and write
// single records, or sole for one that puts a new file in its place. The use and the
// records' locks live on an open of their own that lasts as long as the use, so that the
// records may be opened and closed meanwhile. A program that takes no locks may put another
// file in the name's place: each operation on single records first goes over to the file
// that has the name now, so that nothing is written into a file that has lost the name.
//
// Every failing file operation ends the program with the numbered I/O error.
enum class UseKind { shared, sole };

// What an update holds against the writes of other programs.
enum class Holding { the_record, every_record };

// How replace() makes the new file.
struct Replacement {
    std::string_view read_as = {};  // the name the file is read by; empty: its own
    uint16_t record_size;           // of the records read
    std::string_view temporary;
    uint16_t new_record_size;
    // A second name that the old file keeps, given before the new file takes its name;
    // empty: the old file goes.
    std::string_view old_name = {};
    // When no record is written: true leaves no file at all (the game then has no players),
    // false an empty one.
    bool none_left_no_file = false;
};

// The record given to make(), read where it lies, its number from 1, and the room to build
// the new record in; true when the record built there is written.
using MakeRecord = std::function<bool(const void* record, uint32_t number, void* room)>;

class SharedRecordFile {
public:
    SharedRecordFile(std::string_view name, uint16_t record_size);
    SharedRecordFile(const SharedRecordFile&) = delete;
    SharedRecordFile& operator=(const SharedRecordFile&) = delete;
    SharedRecordFile(SharedRecordFile&&) = default;
    SharedRecordFile& operator=(SharedRecordFile&&) = default;

    // Takes the use, waiting up to the machine's lock wait while another program holds the
    // file the other way. A use already held (of a file that lost the name) is let go once
    // the new one is had, so that the program never stands without one. False when there is no such file (any more: the
    // program waited for may have erased it). When the wait runs out the program ends with
    // exit code 32 (sharing violation) and a line saying that the file is in use.
    bool take(UseKind kind);
    // The file in shared use and open for single records, at its first; false as take().
    bool open();
    // From shared to sole use at once, without waiting, since other programs may keep the
    // file for as long as their callers stay: false, the use still shared, while another
    // has it.
    bool try_sole();
    // Closes the records and ends the use.
    void close();
    // Lets go of whatever is still held, saying nothing of a failure: for a procedure left
    // by an error on the way (see LetGoOnLeaving).
    void let_go() noexcept;

    // The number of the record last read or written: the file stands just after it.
    uint32_t position() const;
    uint32_t count();                          // whole records
    void read(uint32_t number, void* record);  // record `number`, from 1
    void read_next(void* record);

    // One read-change-write of record `number` against the writes of other programs: with
    // the record, or every record, locked (waiting for the others' locks up to the lock
    // wait), it is read again into `record`, `change` changes it there, and it is written
    // back and read back. False when another program kept them locked beyond the wait:
    // nothing was read, changed or written, and the caller says so and goes on.
    [[nodiscard]] bool update(uint32_t number, void* record, const std::function<void()>& change,
                              Holding holding = Holding::the_record);
    // Only inside the change of an update that holds every record: reads the records from
    // the first, each into `record`, until `found` says so or the file ends, in large
    // pieces. The file is then open for single records again. True when found.
    bool scan(void* record, const std::function<bool()>& found);

    // In sole use: the file read from its first record to its end and made anew through the
    // temporary file, record by record in file order, which is flushed to disk and then
    // takes the file's name in one atomic step, so that a complete file has the name at
    // every moment. A failure on the way erases the temporary file. The records are left
    // closed and the use held, of the old file. Returns the records written.
    uint32_t replace(const Replacement& how, const MakeRecord& make);

private:
    bool take_anew(UseKind kind);
    void make_sole();
    void follow();
    bool lock(Holding holding, uint32_t number);
    void unlock();

    std::string name;
    uint16_t record_size;
    RecordFile records;
    int use_handle = -1;  // where the use and the records' locks live
    bool sole = false;
    pc::backend::FileIdentity held;  // the file of the use
};

// For a procedure's own shared file: lets go of what the file still holds when the procedure
// is left by an error on the way. The procedure closes the file itself when it goes well.
// Never for a static file: the machine is gone by the time those end.
struct LetGoOnLeaving {
    SharedRecordFile& file;
    ~LetGoOnLeaving() { file.let_go(); }
};

}  // namespace rt
