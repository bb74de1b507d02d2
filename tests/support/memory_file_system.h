#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend/file_system.h"

namespace test {

// Files held in memory, looked up as DOS does: "\" and "/" both separate components and
// names are case-insensitive (ASCII). Every operation is logged, and any of them can be made
// to fail with a chosen DOS error and, for host_file, the host's cause of it.
class MemoryFileSystem final : public pc::backend::FileSystem {
public:
    enum class Op { open, create, read, write, seek, size, flush, close, erase, rename, replace, link, find, lock };

    struct Operation {
        Op op;
        std::string name{};    // as the caller gave it; the source of a rename, replace or link
        std::string target{};  // the new name of a rename, replace or link
        int handle = -1;       // the handle used, or the one an open or create gave
        uint8_t mode = 0;      // the open mode
        uint64_t amount = 0;   // bytes asked to read or write, the seek position, a lock's start
        uint64_t length = 0;   // a lock's length
        pc::backend::LockKind lock = pc::backend::LockKind::unlock;
        size_t done = 0;  // bytes read or written
        pc::backend::DosError result = pc::backend::dos_ok;
    };

    pc::backend::DosError open(std::string_view name, uint8_t mode, int& handle) override;
    pc::backend::DosError create(std::string_view name, int& handle) override;
    pc::backend::DosError read(int handle, void* buffer, size_t count, size_t& done) override;
    pc::backend::DosError write(int handle, const void* buffer, size_t count, size_t& done) override;
    pc::backend::DosError seek(int handle, uint64_t position) override;
    pc::backend::DosError size(int handle, uint64_t& bytes) override;
    pc::backend::DosError flush(int handle) override;
    pc::backend::DosError close(int handle) override;
    pc::backend::DosError erase(std::string_view name) override;
    pc::backend::DosError rename(std::string_view from, std::string_view to) override;
    pc::backend::DosError replace(std::string_view from, std::string_view to) override;
    pc::backend::DosError link(std::string_view from, std::string_view to) override;
    pc::backend::EntryKind find(std::string_view name) override;
    // Identities are looked up outside the log, since they change nothing; they are counted.
    pc::backend::DosError identify(std::string_view name, pc::backend::FileIdentity& identity) override;
    pc::backend::DosError identify(int handle, pc::backend::FileIdentity& identity) override;
    int identity_lookups = 0;
    // Locks as the Linux host keeps them, on the lock file of the name the handle was opened
    // by (so a file that takes the name meets them): per handle, dropped at its close.
    pc::backend::DosError lock(int handle, uint64_t start, uint64_t length, pc::backend::LockKind kind) override;
    // Outside the log too: the components that exist as they were first spelt, under
    // current_directory.
    pc::backend::HostFile host_file(std::string_view name) override;
    std::string current_directory;  // empty: host_file's paths stay relative

    // Setting up and inspecting, outside the log. A file's directories come into being
    // with it.
    void put(std::string_view name, std::string_view contents);
    void add_directory(std::string_view name);
    bool exists(std::string_view name) const;
    std::optional<std::string> contents(std::string_view name) const;
    std::vector<std::string> file_names() const;  // as they were created, in folded order
    size_t open_handles() const { return handles.size(); }
    // Another program's lock on a name's bytes, as a second process would hold it: it
    // conflicts with every handle of this one.
    void hold_lock(std::string_view name, uint64_t start, uint64_t length, pc::backend::LockKind kind);
    void release_held_locks() {
        std::erase_if(locks, [](const Lock& l) { return l.handle == other_program; });
    }
    size_t locks_held() const { return locks.size(); }

    // The nth operation from now (1-based) that is of the given kind, or of any kind, fails
    // with the error (any number, as a faulty host might give one) and has no effect; the host's cause of it is kept by the name, or the
    // handle's name, as a host keeps it.
    void fail(int nth, int error, std::optional<Op> kind = std::nullopt,
              pc::backend::HostCause cause = pc::backend::HostCause::unknown);
    // What a kill does to a program: it stops dead in the middle of its work. The nth
    // operation from now (1-based) does not happen and throws Crash, which run_program does
    // not catch, so no exit handler and no later operation runs either. Every earlier
    // operation has had its whole effect.
    struct Crash {};
    void crash_at(int nth) { crash_countdown = nth; }
    // What a signal that ends the program does: the nth operation from now (1-based) has its
    // whole effect, then the host erases the file it was told to erase if signalled and the
    // program stops dead, as Crash.
    void signal_at(int nth) { signal_countdown = nth; }
    void erase_if_signalled(std::string_view name) override { erased_if_signalled = name; }
    std::string erased_if_signalled;  // as the program last named it; empty: none
    // Writes beyond this many more bytes are cut short, as on a full disk, which is their cause.
    uint64_t free_space = UINT64_MAX;

    std::vector<Operation> log;
    int count(Op op) const;

private:
    struct File {
        std::string name;
        std::shared_ptr<std::string> data;
    };
    struct Handle {
        std::string key;  // the folded name it was opened by
        std::shared_ptr<std::string> data;
        uint64_t position = 0;
        bool can_read = false;
        bool can_write = false;
    };
    struct Lock {
        int handle;        // other_program for one that hold_lock set
        std::string file;  // the folded name
        uint64_t start, end;
        pc::backend::LockKind kind;
    };
    static constexpr int other_program = -1;
    struct Fault {
        int remaining;
        pc::backend::DosError error;
        std::optional<Op> kind;
        pc::backend::HostCause cause;
    };

    pc::backend::DosError injected(Op op);
    pc::backend::DosError record(Operation entry);
    pc::backend::DosError parent_missing(const std::string& key) const;
    pc::backend::DosError unusable_new_name(const std::string& key) const;
    pc::backend::DosError missing(const std::string& key) const;  // 3 when a directory is missing, else 2

    std::map<std::string, File> files;                                        // by folded name
    std::map<std::string, std::string> directories;                           // as first spelt, by folded name
    std::map<std::string, pc::backend::HostCause> causes;                     // of the last failure, by folded name
    pc::backend::HostCause injected_cause = pc::backend::HostCause::unknown;  // of the fault that just fired
    std::map<int, Handle> handles;
    std::vector<Lock> locks;
    pc::backend::DosError set_lock(int handle, const std::string& file, uint64_t start, uint64_t length,
                                   pc::backend::LockKind kind);
    std::vector<Fault> faults;
    int next_handle = 5;       // 0-4 belong to the standard devices
    int crash_countdown = 0;   // 0: no crash planned
    int signal_countdown = 0;  // 0: no signal planned
};

}  // namespace test
