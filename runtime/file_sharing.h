#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// Programs that share a file at the same moment (every node of the door, maint, convert)
// coordinate through advisory locks of that file, which the system drops when a program
// ends, however it ends. A FileUse holds the file in use: shared by any number of programs
// that read and write single records, or sole for one that puts a new file in its place.
// The locks live on an open of their own that lasts as long as the use, so the program's
// record files of that name may open and close meanwhile.
//
// The locks are on the file itself rather than on a lock file beside it, so that the
// directory holds nothing but the game's files; a program that finds the name given to a
// new file (by a replacement) lets go of the old one and takes the new.
struct FileUse {
    std::string name;
    int handle = -1;
    bool sole = false;
};

enum class UseKind { shared, sole };

// Takes the use of the file `name`, waiting up to the machine's lock wait while another
// program holds it the other way. A use already held is let go once the new one is had, so
// that a program never stands without one. False when there is no such file (any more: the
// program waited for may have erased it). When the wait runs out the program ends with
// exit code 32 (sharing violation) and a line saying that the file is in use; a failing
// file operation ends it with the numbered I/O error.
bool use_file(FileUse& use, std::string_view name, UseKind kind);
// From shared to sole use at once, without waiting, since other programs may keep the file
// for as long as their callers stay: false, the use still shared, while another has it.
bool try_sole_use(FileUse& use);
void end_use(FileUse& use);

// One read-change-write of records first..first+count-1 (count 0: every record) against
// the writes of other programs: waits for them up to the lock wait (then I/O error 33, lock
// violation). The use is brought to the file that has the name now before the lock is
// taken.
void lock_records(FileUse& use, uint32_t first, uint32_t count, uint16_t record_size);
void unlock_records(FileUse& use);

// True when both names stand for one file (two names of a hard link).
bool same_file(std::string_view a, std::string_view b);

// The use of a file for the length of one procedure: it ends when the procedure returns
// or the program stops with an error on the way. Only for objects of a procedure, never
// static ones: the machine is gone by the time those end.
struct ScopedFileUse {
    FileUse use;
    bool had;  // false: there is no such file
    ScopedFileUse(std::string_view name, UseKind kind) : had(use_file(use, name, kind)) {}
    ScopedFileUse(const ScopedFileUse&) = delete;
    ScopedFileUse& operator=(const ScopedFileUse&) = delete;
    // May throw: a program killed as it lets go (in the tests, the file system's simulated
    // kill) must stop right there.
    ~ScopedFileUse() noexcept(false) { end_use(use); }
};

// A file written to be put in another's place. Should the program stop with an error before
// `placed` is set, it is erased on the way out, so that no failed run leaves it behind (a
// kill leaves it, as it leaves everything).
struct TemporaryFile {
    std::string name;
    bool placed = false;
    explicit TemporaryFile(std::string_view file_name) : name(file_name) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();
};

}  // namespace rt
