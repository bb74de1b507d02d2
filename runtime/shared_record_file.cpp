#include "runtime/shared_record_file.h"

#include <utility>
#include <vector>

#include "pc/host.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/host_path.h"
#include "runtime/program.h"
#include "runtime/record_pass.h"
#include "runtime/temporary_file.h"
#include "runtime/use_wait.h"

namespace rt {
namespace {

namespace dos = pc::backend;

// The use is a lock of one byte far past any record, so that it never meets the records'
// own locks; the records' locks lie on their bytes.
constexpr uint64_t use_byte = uint64_t{1} << 40;
constexpr uint32_t lock_retry_ms = 20;

// Every lock of the file, the use's and the records', is asked for here, on the use's open
// (`handle`), which take() alone opens.
dos::DosError ask_lock(int handle, uint64_t start, uint64_t length, dos::LockKind kind) {
    return pc::files().lock(handle, start, length, kind);
}

// Asks for the lock until it is had or the machine's lock wait has run out; returns the DOS
// error, dos_lock_violation after the wait. The wait for a use is said and can be given up
// (`use_wait`); a record's lock is waited for in silence, since its writer is done in a
// moment.
dos::DosError lock_waiting(int handle, uint64_t start, uint64_t length, dos::LockKind kind,
                           UseWait* use_wait = nullptr) {
    const uint64_t started = pc::clock().monotonic_ms();
    for (;;) {
        const dos::DosError error = ask_lock(handle, start, length, kind);
        if (error != dos::dos_lock_violation) return error;
        if (pc::clock().monotonic_ms() - started >= pc::config().lock_wait_ms) return error;
        if (use_wait) between_tries(*use_wait);
        pc::delay_ms(lock_retry_ms);
    }
}

// Closes an open without a word of a failure: the use's, which holds nothing but locks that
// go with it however it closes, or what a procedure left by an error still holds.
void close_unchecked(int& handle) {
    if (handle >= 0) pc::files().close(std::exchange(handle, -1));
}

bool has_name(std::string_view name, const dos::FileIdentity& file) {
    dos::FileIdentity named;
    return pc::files().identify(name, named) == dos::dos_ok && named == file;
}

[[noreturn]] void end_in_use(std::string_view name) {
    const std::string in_use = " is in use by another program";
    console_write_line(std::string(name) + in_use + "; try again later.");
    set_end_reason(host_path(name) + in_use + " (sharing violation); try again later, or let " +
                   pc::host_setting(dos::HostSetting::lock_wait) + " wait longer");
    halt(dos::dos_sharing_violation);
}

}  // namespace

SharedRecordFile::SharedRecordFile(std::string_view file_name, uint16_t size) : name(file_name), record_size(size) {
    assign(records, file_name);
}

bool SharedRecordFile::take(UseKind kind) {
    if (use_handle < 0) return take_anew(kind);
    // The use held is of a file that has lost its name. Where the host keeps the locks with
    // the name, it stands where the new one is asked for, and held sole it would keep the
    // program waiting for itself: it is shared first, which never waits and still keeps
    // every other program from having the file alone; the new use is taken shared, the old
    // one let go, and only then is the new one made sole.
    if (sole && ask_lock(use_handle, use_byte, 1, dos::LockKind::shared) == dos::dos_ok) sole = false;
    if (!take_anew(UseKind::shared)) return false;
    if (kind == UseKind::sole) make_sole();
    return true;
}

bool SharedRecordFile::take_anew(UseKind kind) {
    const uint64_t started = pc::clock().monotonic_ms();
    const dos::LockKind lock_kind = kind == UseKind::sole ? dos::LockKind::exclusive : dos::LockKind::shared;
    UseWait wait{name};
    for (;;) {
        int handle = -1;
        // The use's open, where every lock of the file lives: opened as the program's record
        // files are, with the open mode of the moment.
        if (const dos::DosError error = pc::files().open(name, file_mode, handle)) {
            if (error == dos::dos_file_not_found) return false;
            io_error(error, name);
        }
        const dos::DosError error = lock_waiting(handle, use_byte, 1, lock_kind, &wait);
        // The name may have gone to another file while we waited: the lock is then of a file
        // nobody uses any more, and the one that has the name now is asked for.
        dos::FileIdentity locked;
        if (error == dos::dos_ok && pc::files().identify(handle, locked) == dos::dos_ok && has_name(name, locked)) {
            close_unchecked(use_handle);
            use_handle = handle;
            sole = kind == UseKind::sole;
            held = locked;
            return true;
        }
        close_unchecked(handle);
        if (error != dos::dos_ok && error != dos::dos_lock_violation) io_error(error, name);
        if (error == dos::dos_lock_violation || pc::clock().monotonic_ms() - started >= pc::config().lock_wait_ms)
            end_in_use(name);
    }
}

void SharedRecordFile::make_sole() {
    UseWait wait{name};
    const dos::DosError error = lock_waiting(use_handle, use_byte, 1, dos::LockKind::exclusive, &wait);
    if (error == dos::dos_lock_violation) end_in_use(name);
    if (error) io_error(error, name);
    sole = true;
}

bool SharedRecordFile::open() {
    if (!take(UseKind::shared)) return false;
    reset(records, record_size);
    return true;
}

bool SharedRecordFile::try_sole() {
    follow();
    const dos::DosError error = ask_lock(use_handle, use_byte, 1, dos::LockKind::exclusive);
    if (error == dos::dos_lock_violation) return false;
    if (error) io_error(error, name);
    sole = true;
    return true;
}

void SharedRecordFile::close() {
    if (records.handle >= 0) rt::close(records);
    close_unchecked(use_handle);
    sole = false;
}

void SharedRecordFile::let_go() noexcept {
    close_unchecked(records.handle);
    close_unchecked(use_handle);
    sole = false;
}

uint32_t SharedRecordFile::position() const { return file_pos(records); }

uint32_t SharedRecordFile::count() {
    follow();
    return file_size(records);
}

void SharedRecordFile::read(uint32_t number, void* record) {
    follow();
    seek(records, number - 1);
    read_record(records, record);
}

void SharedRecordFile::read_next(void* record) {
    follow();
    read_record(records, record);
}

bool SharedRecordFile::update(uint32_t number, void* record, const std::function<void()>& change, Holding holding) {
    follow();
    if (!lock(holding, number)) return false;
    seek(records, number - 1);
    read_record(records, record);
    change();
    // The editor's store_current_record: the record written where it came from and read
    // back, so that memory and file agree afterwards and the file stands just after it.
    seek(records, number - 1);
    write_record(records, record);
    seek(records, file_pos(records) - 1);
    read_record(records, record);
    unlock();
    return true;
}

bool SharedRecordFile::scan(void* record, const std::function<bool()>& found) {
    // The pass has a buffer of its own; the file is then opened once more for single records.
    reset(records, record_size, RecordPass::buffer_bytes);
    const uint32_t total = file_size(records);
    bool is_found = false;
    for (uint32_t number = 1; number <= total && !is_found; ++number) {
        read_record(records, record);
        is_found = found();
    }
    reset(records, record_size);
    return is_found;
}

uint32_t SharedRecordFile::replace(const Replacement& how, const MakeRecord& make) {
    if (records.handle >= 0) rt::close(records);
    // Where a record that straddles the edge of a piece is put together, read and made.
    std::vector<char> spare(size_t{how.record_size} + how.new_record_size);
    RecordFile from;
    assign(from, how.read_as.empty() ? std::string_view(name) : how.read_as);
    RecordPass reading = pass_reading(from, how.record_size, spare.data());
    // A run that fails on the way leaves no temporary file behind.
    TemporaryFile temporary(how.temporary);
    RecordFile to;
    assign(to, how.temporary);
    RecordPass writing = pass_writing(to, how.new_record_size, spare.data() + how.record_size);
    const uint32_t total = file_size(from);
    uint32_t written = 0;
    for (uint32_t number = 1; number <= total; ++number) {
        // Each record is made from where it was read straight into where it is written, so
        // that the pass moves every byte once.
        const void* record = reading.next();
        void* room = writing.room();
        if (!make(record, number, room)) continue;
        writing.put(room);
        ++written;
    }
    flush(to);
    rt::close(to);
    rt::close(from);
    if (written == 0 && how.none_left_no_file) {
        erase(to);
        temporary.placed = true;
        erase(from);
        return written;
    }
    // The old file gets its second name first, which fails when the name is taken and
    // leaves the file as it was.
    if (!how.old_name.empty()) link(from, how.old_name);
    rt::replace(to, name);
    temporary.placed = true;
    return written;
}

// Before each operation on single records: should a program that takes no locks have put
// another file in the name's place, the use and the records go over to it. One look-up of
// the name, since the file behind an open never changes.
void SharedRecordFile::follow() {
    if (has_name(name, held)) return;
    if (!take(sole ? UseKind::sole : UseKind::shared)) io_error(dos::dos_file_not_found, name);
    if (records.handle >= 0) reopen(records);
}

bool SharedRecordFile::lock(Holding holding, uint32_t number) {
    const bool every = holding == Holding::every_record;
    const uint64_t start = every ? 0 : uint64_t{number - 1} * record_size;
    const uint64_t length = every ? use_byte : record_size;
    const dos::DosError error = lock_waiting(use_handle, start, length, dos::LockKind::exclusive);
    if (error == dos::dos_lock_violation) return false;
    if (error) io_error(error, name);
    return true;
}

void SharedRecordFile::unlock() {
    if (const dos::DosError error = ask_lock(use_handle, 0, use_byte, dos::LockKind::unlock)) io_error(error, name);
}

}  // namespace rt
