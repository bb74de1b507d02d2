#include "runtime/file_sharing.h"

#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/files.h"
#include "runtime/host_path.h"
#include "runtime/program.h"
#include "runtime/use_wait.h"

namespace rt {
namespace {

namespace dos = pc::backend;

// The use is a lock of one byte far past any record, so that it never meets the records'
// own locks; the records' locks lie on their bytes.
constexpr uint64_t use_byte = uint64_t{1} << 40;
constexpr uint32_t lock_retry_ms = 20;

// Asks for the lock until it is had or the machine's lock wait has run out; returns the
// DOS error, dos_lock_violation after the wait. The wait for a use is said and can be given
// up (`use_wait`); a record's lock is waited for in silence, since its writer is done in a
// moment.
int lock_waiting(int handle, uint64_t start, uint64_t length, dos::LockKind kind, UseWait* use_wait = nullptr) {
    const uint64_t started = pc::clock().monotonic_ms();
    for (;;) {
        const int error = pc::files().lock(handle, start, length, kind);
        if (error != dos::dos_lock_violation) return error;
        if (pc::clock().monotonic_ms() - started >= pc::config().lock_wait_ms) return error;
        if (use_wait) between_tries(*use_wait);
        pc::delay_ms(lock_retry_ms);
    }
}

void let_go(int handle) {
    if (handle >= 0) pc::files().close(handle);
}

// The use must be of the file that has the name now: a program that does not take the
// locks, or that crashed, may have put another in its place.
void bring_to_named_file(FileUse& use) {
    if (still_named(use.handle, use.name)) return;
    const std::string name = use.name;
    if (!use_file(use, name, use.sole ? UseKind::sole : UseKind::shared)) io_error(dos::dos_file_not_found, name);
}

}  // namespace

bool use_file(FileUse& use, std::string_view name, UseKind kind) {
    const uint64_t started = pc::clock().monotonic_ms();
    const dos::LockKind lock = kind == UseKind::sole ? dos::LockKind::exclusive : dos::LockKind::shared;
    UseWait wait{name};
    for (;;) {
        int handle = -1;
        // Opened as the program's record files are, with the open mode of the moment.
        if (const int error = pc::files().open(name, file_mode, handle)) {
            if (error == dos::dos_file_not_found) return false;
            io_error(error, name);
        }
        const int error = lock_waiting(handle, use_byte, 1, lock, &wait);
        // The name may have gone to another file while we waited: the lock is then of a file
        // nobody uses any more, and the one that has the name now is asked for.
        if (error == dos::dos_ok && still_named(handle, name)) {
            if (use.handle != handle) let_go(use.handle);
            use.name = std::string(name);
            use.handle = handle;
            use.sole = kind == UseKind::sole;
            return true;
        }
        let_go(handle);
        if (error != dos::dos_ok && error != dos::dos_lock_violation) io_error(error, name);
        if (error == dos::dos_lock_violation || pc::clock().monotonic_ms() - started >= pc::config().lock_wait_ms) {
            const std::string in_use = " is in use by another program";
            console_write_line(std::string(name) + in_use + "; try again later.");
            set_end_reason(host_path(name) + in_use +
                           " (sharing violation); try again later, or let KAVRO_LOCK_WAIT wait longer");
            halt(dos::dos_sharing_violation);
        }
    }
}

bool try_sole_use(FileUse& use) {
    bring_to_named_file(use);
    const int error = pc::files().lock(use.handle, use_byte, 1, dos::LockKind::exclusive);
    if (error == dos::dos_lock_violation) return false;
    if (error) io_error(error, use.name);
    use.sole = true;
    return true;
}

void end_use(FileUse& use) {
    let_go(use.handle);
    use.name.clear();
    use.handle = -1;
    use.sole = false;
}

void lock_records(FileUse& use, uint32_t first, uint32_t count, uint16_t record_size) {
    bring_to_named_file(use);
    const uint64_t start = uint64_t{first - 1} * record_size;
    const uint64_t length = count == 0 ? use_byte - start : uint64_t{count} * record_size;
    if (const int error = lock_waiting(use.handle, start, length, dos::LockKind::exclusive)) io_error(error, use.name);
}

void unlock_records(FileUse& use) {
    if (const int error = pc::files().lock(use.handle, 0, use_byte, dos::LockKind::unlock)) io_error(error, use.name);
}

bool same_file(std::string_view a, std::string_view b) {
    dos::FileIdentity first, second;
    return pc::files().identify(a, first) == dos::dos_ok && pc::files().identify(b, second) == dos::dos_ok &&
           first == second;
}

TemporaryFile::~TemporaryFile() {
    if (!placed && halting()) pc::files().erase(name);
}

}  // namespace rt
