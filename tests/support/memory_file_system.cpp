/*
 * Keeps a DOS-style file tree in memory, where a test can make a chosen operation fail, fall short
 * or crash and then read back a log of what was asked. Entries are found by a folded name, while
 * the bytes sit in shared strings that entries and open handles both hold, so a handle outlives
 * the erasing or renaming of its name. Logged operations follow one path: injected() decides
 * whether a planned fault or crash strikes, the body runs only if it returned dos_ok, and record()
 * logs the outcome. Failures leave a cause under the file's key for host_file to report. The
 * set-up and inspection methods and identify bypass that path, so they use up no planned fault.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace test {
namespace {

using pc::backend::EntryKind;
namespace dos = pc::backend;

// A name in one kind of separator, none doubled, leading or trailing.
std::string normal(std::string_view name) {
    // "/data//KV1.DAT/" comes out as "data\KV1.DAT", and a name made only of separators comes out
    // empty. "." and ".." are kept like other components, not resolved.
    std::string spelt;
    for (char c : name) {
        if (c == '/') c = '\\';
        if (c == '\\' && (spelt.empty() || spelt.back() == '\\')) continue;
        spelt += c;
    }
    if (!spelt.empty() && spelt.back() == '\\') spelt.pop_back();
    return spelt;
}

// One spelling per file: normal, ASCII case folded.
std::string fold(std::string_view name) {
    // The key has exactly the length of normal(name), because folding only swaps letters.
    // host_file, put and add_directory depend on that when they use an offset from the key to cut
    // the spelt name.
    std::string key = normal(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// "a\b\c" gives "a\b", and a name without a separator gives the empty string. The empty string
// stands for the root: it ends the loops that climb the tree, and parent_missing accepts it
// without a lookup.
std::string parent_of(const std::string& key) {
    const size_t cut = key.rfind('\\');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

std::string last_component(const std::string& spelt) {
    const size_t cut = spelt.rfind('\\');
    return cut == std::string::npos ? spelt : spelt.substr(cut + 1);
}

// Builds host paths, so it uses '/'. With an empty entry it still adds the slash to a non-empty
// directory, which host_file uses to find where the next component will start.
std::string joined(const std::string& directory, const std::string& entry) {
    if (directory.empty()) return entry;
    return directory.ends_with('/') ? directory + entry : directory + "/" + entry;
}

}  // namespace

// Must run exactly once per logged operation and before its body, since each call moves the
// countdowns on. The cause it leaves in injected_cause is picked up by the record() call that
// follows.
dos::DosError MemoryFileSystem::injected(Op op) {
    // This crash comes before the operation has changed anything, and because record() is not
    // reached, the operation is missing from the log too.
    if (crash_countdown > 0 && --crash_countdown == 0) throw Crash{};
    dos::DosError error = dos::dos_ok;
    injected_cause = dos::HostCause::unknown;
    for (Fault& f : faults) {
        if (f.kind && *f.kind != op) continue;
        // Every matching fault counts down, even after one has fired. If two fall due on the same
        // operation, the one planned first supplies the error and the other is used up with it.
        if (--f.remaining == 0 && error == dos::dos_ok) {
            error = f.error;
            injected_cause = f.cause;
        }
    }
    std::erase_if(faults, [](const Fault& f) { return f.remaining <= 0; });
    return error;
}

// Every logged operation returns through here, failed ones included, so the log holds refusals as
// well as successes.
dos::DosError MemoryFileSystem::record(Operation entry) {
    const auto handle = handles.find(entry.handle);
    // Operations on a handle carry no name, so the key comes from the open handle. After a
    // successful close the handle is already gone and the key is empty, which changes nothing
    // because causes is touched only by failures and by open or create.
    const std::string key = !entry.name.empty() ? fold(entry.name) : handle != handles.end() ? handle->second.key : "";
    // A failure from the operation's own body is stored as unknown, since injected_cause was reset
    // before the body ran. It replaces whatever cause an earlier failure left for this file.
    if (entry.result != dos::dos_ok) causes[key] = injected_cause;
    if (entry.result == dos::dos_ok && (entry.op == Op::open || entry.op == Op::create)) causes.erase(key);
    injected_cause = dos::HostCause::unknown;
    log.push_back(std::move(entry));
    // Unlike the countdown in injected(), this one crashes after the operation has taken effect
    // and been logged. The named file can vanish at the same moment, as if something else had
    // removed it.
    if (signal_countdown > 0 && --signal_countdown == 0) {
        if (!erased_if_signalled.empty()) files.erase(fold(erased_if_signalled));
        throw Crash{};
    }
    return log.back().result;
}

// A rename or link target must lie in an existing directory and be no entry yet.
dos::DosError MemoryFileSystem::unusable_new_name(const std::string& key) const {
    // The DosError serves as a condition here, which works because dos_ok is zero.
    if (parent_missing(key)) return dos::dos_path_not_found;
    if (key.empty() || files.contains(key) || directories.contains(key)) return dos::dos_access_denied;
    return dos::dos_ok;
}

// Checks only the immediate parent. That is enough because put and add_directory enter every
// directory above the one they add.
dos::DosError MemoryFileSystem::parent_missing(const std::string& key) const {
    const std::string parent = parent_of(key);
    return !parent.empty() && !directories.contains(parent) ? dos::dos_path_not_found : dos::dos_ok;
}

// Meant for a key whose lookup has already failed: it only chooses between the two "not found"
// errors and does not look for the file itself.
dos::DosError MemoryFileSystem::missing(const std::string& key) const {
    return parent_missing(key) ? dos::dos_path_not_found : dos::dos_file_not_found;
}

dos::DosError MemoryFileSystem::open(std::string_view name, uint8_t mode, int& handle) {
    Operation e{.op = Op::open, .name = std::string(name), .mode = mode};
    e.result = injected(Op::open);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            const std::string key = fold(name);
            // The low three bits select the access: 0 reads, 1 writes, 2 does both. The higher
            // bits of the mode are dropped here and have no effect on the open.
            const uint8_t access = mode & 7;
            if (access > 2) return dos::dos_invalid_access_code;
            if (directories.contains(key)) return dos::dos_access_denied;
            auto it = files.find(key);
            if (it == files.end()) return missing(key);
            handle = next_handle++;
            // The handle shares the file's bytes rather than copying them, so writes through one
            // handle are seen at once by the others open on the same file.
            handles[handle] = Handle{key, it->second.data, 0, access != 1, access != 0};
            e.handle = handle;
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::create(std::string_view name, int& handle) {
    Operation e{.op = Op::create, .name = std::string(name)};
    e.result = injected(Op::create);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            const std::string key = fold(name);
            if (key.empty() || directories.contains(key)) return dos::dos_access_denied;
            if (parent_missing(key)) return dos::dos_path_not_found;
            // The entry goes in with a null string and gets its bytes just below. try_emplace
            // leaves an existing entry alone, so creating "A.DAT" over "a.dat" still lists
            // "a.dat".
            auto [it, added] = files.try_emplace(key, File{std::string(name), nullptr});
            if (added) {
                it->second.data = std::make_shared<std::string>();
            } else {
                // The shared string is emptied in place, so handles already open on the file, and
                // other names linked to it, see it become empty too.
                it->second.data->clear();  // the existing entry keeps its name
            }
            handle = next_handle++;
            handles[handle] = Handle{key, it->second.data, 0, true, true};
            e.handle = handle;
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::read(int handle, void* buffer, size_t count, size_t& done) {
    Operation e{.op = Op::read, .handle = handle, .amount = count};
    done = 0;
    e.result = injected(Op::read);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            auto it = handles.find(handle);
            if (it == handles.end()) return dos::dos_invalid_handle;
            Handle& h = it->second;
            if (!h.can_read) return dos::dos_access_denied;
            // A position at or past the end leaves nothing available, and the read succeeds with
            // done 0. With 10 bytes of data, position 8 and a count of 5, it delivers 2.
            const uint64_t available = h.position < h.data->size() ? h.data->size() - h.position : 0;
            done = static_cast<size_t>(std::min<uint64_t>(count, available));
            if (done) std::memcpy(buffer, h.data->data() + h.position, done);
            h.position += done;
            e.done = done;
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::write(int handle, const void* buffer, size_t count, size_t& done) {
    Operation e{.op = Op::write, .handle = handle, .amount = count};
    done = 0;
    e.result = injected(Op::write);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            auto it = handles.find(handle);
            if (it == handles.end()) return dos::dos_invalid_handle;
            Handle& h = it->second;
            if (!h.can_write) return dos::dos_access_denied;
            // A full disk shows as a short write, not as an error: with free_space 30 and a count
            // of 100, done is 30 and the result is still dos_ok. The caller has to compare done
            // with count. Overwriting old bytes uses up space just as appending does.
            done = static_cast<size_t>(std::min<uint64_t>(count, free_space));
            free_space -= done;
            // Noted here because the result stays dos_ok, and record() stores a cause only for
            // failures.
            if (done < count) causes[h.key] = dos::HostCause::disk_full;
            // A seek past the end leaves a gap that is filled with zero bytes: 4 bytes written at
            // position 10 of a 6-byte file zero bytes 6 to 9 and make the size 14.
            if (h.data->size() < h.position + done) h.data->resize(h.position + done, '\0');
            if (done) std::memcpy(h.data->data() + h.position, buffer, done);
            h.position += done;
            e.done = done;
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::seek(int handle, uint64_t position) {
    Operation e{.op = Op::seek, .handle = handle, .amount = position};
    e.result = injected(Op::seek);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            auto it = handles.find(handle);
            if (it == handles.end()) return dos::dos_invalid_handle;
            // Positions past the end are accepted and change nothing until a later write.
            it->second.position = position;
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::size(int handle, uint64_t& bytes) {
    Operation e{.op = Op::size, .handle = handle};
    e.result = injected(Op::size);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            auto it = handles.find(handle);
            if (it == handles.end()) return dos::dos_invalid_handle;
            bytes = it->second.data->size();
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::flush(int handle) {
    Operation e{.op = Op::flush, .handle = handle};
    e.result = injected(Op::flush);
    if (!e.result && !handles.contains(handle)) e.result = dos::dos_invalid_handle;
    return record(e);
}

dos::DosError MemoryFileSystem::close(int handle) {
    Operation e{.op = Op::close, .handle = handle};
    e.result = injected(Op::close);
    // An injected failure skips the erase, so the handle stays open and keeps its locks, and a
    // second close can succeed.
    if (!e.result && !handles.erase(handle)) e.result = dos::dos_invalid_handle;
    if (!e.result) std::erase_if(locks, [handle](const Lock& l) { return l.handle == handle; });
    return record(e);
}

dos::DosError MemoryFileSystem::erase(std::string_view name) {
    Operation e{.op = Op::erase, .name = std::string(name)};
    e.result = injected(Op::erase);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            const std::string key = fold(name);
            if (directories.contains(key)) return dos::dos_access_denied;
            // Only the name goes. Handles open on the file keep its bytes alive, and any other
            // linked name still reaches them.
            if (!files.erase(key)) return missing(key);
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::rename(std::string_view from, std::string_view to) {
    Operation e{.op = Op::rename, .name = std::string(from), .target = std::string(to)};
    e.result = injected(Op::rename);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            const std::string from_key = fold(from);
            const std::string to_key = fold(to);
            auto it = files.find(from_key);
            // The source is looked up before the target is judged, so when both are unusable the
            // error is the one for the source.
            if (it == files.end()) return missing(from_key);
            if (const dos::DosError error = unusable_new_name(to_key)) return error;
            // The bytes are taken over before the old entry is erased, since erasing invalidates
            // the iterator. Open handles go on with the same bytes, under the key they were opened
            // with.
            File moved{std::string(to), it->second.data};
            files.erase(it);
            files.emplace(to_key, std::move(moved));
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::replace(std::string_view from, std::string_view to) {
    Operation e{.op = Op::replace, .name = std::string(from), .target = std::string(to)};
    e.result = injected(Op::replace);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            const std::string from_key = fold(from);
            const std::string to_key = fold(to);
            auto it = files.find(from_key);
            if (it == files.end()) return missing(from_key);
            if (parent_missing(to_key)) return dos::dos_path_not_found;
            if (to_key.empty() || directories.contains(to_key)) return dos::dos_access_denied;
            // Without this early return the entry would be erased and added again below, and would
            // take on the spelling given in the second name.
            if (from_key == to_key) return dos::dos_ok;
            std::shared_ptr<std::string> data = it->second.data;
            files.erase(it);
            auto target = files.try_emplace(to_key, File{std::string(to), nullptr}).first;
            // The target's entry is pointed at the source's string instead of being overwritten,
            // so a handle already open on the old target still reads the old contents.
            target->second.data = std::move(data);  // an existing entry keeps its name
            return dos::dos_ok;
        }();
    return record(e);
}

dos::DosError MemoryFileSystem::link(std::string_view from, std::string_view to) {
    Operation e{.op = Op::link, .name = std::string(from), .target = std::string(to)};
    e.result = injected(Op::link);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            const std::string from_key = fold(from);
            const std::string to_key = fold(to);
            auto it = files.find(from_key);
            if (it == files.end()) return missing(from_key);
            if (const dos::DosError error = unusable_new_name(to_key)) return error;
            files.emplace(to_key, File{std::string(to), it->second.data});  // both names share the data
            return dos::dos_ok;
        }();
    return record(e);
}

// A name that is not there gives EntryKind::none but is logged as dos_ok. Only an injected fault
// is logged as a failure, and the caller gets none for that as well.
EntryKind MemoryFileSystem::find(std::string_view name) {
    Operation e{.op = Op::find, .name = std::string(name)};
    e.result = injected(Op::find);
    EntryKind kind = EntryKind::none;
    const std::string key = fold(name);
    if (!e.result && directories.contains(key)) kind = EntryKind::directory;
    if (!e.result && files.contains(key)) kind = EntryKind::file;
    record(e);
    return kind;
}

dos::DosError MemoryFileSystem::identify(std::string_view name, pc::backend::FileIdentity& identity) {
    ++identity_lookups;
    auto it = files.find(fold(name));
    if (it == files.end()) return missing(fold(name));
    // The address of the shared bytes is the identity, so two linked names, or a name and a handle
    // open on it, give the same one. A file erased and created anew gets different bytes, while an
    // old handle still reports the former ones.
    identity = {1, reinterpret_cast<uintptr_t>(it->second.data.get())};
    return dos::dos_ok;
}

dos::DosError MemoryFileSystem::identify(int handle, pc::backend::FileIdentity& identity) {
    ++identity_lookups;
    auto it = handles.find(handle);
    if (it == handles.end()) return dos::dos_invalid_handle;
    identity = {1, reinterpret_cast<uintptr_t>(it->second.data.get())};
    return dos::dos_ok;
}

dos::DosError MemoryFileSystem::set_lock(int handle, const std::string& file, uint64_t start, uint64_t length,
                                         pc::backend::LockKind kind) {
    // Ranges are half-open, and a length of 0 reaches to the highest offset. A lock of 0 to 100
    // and one starting at 100 therefore do not clash.
    const uint64_t end = length == 0 ? UINT64_MAX : start + length;
    // Only another handle's lock can clash, and only if at least one of the two is exclusive;
    // shared locks may overlap. The check finishes before anything is changed, so a refused
    // request leaves the handle's own locks as they were.
    for (const Lock& l : locks)
        if (l.handle != handle && l.file == file && l.start < end && start < l.end &&
            (kind == pc::backend::LockKind::exclusive || l.kind == pc::backend::LockKind::exclusive) &&
            kind != pc::backend::LockKind::unlock)
            return dos::dos_lock_violation;
    // What the handle held in the range gives way to the new lock; the parts outside it stay.
    std::vector<Lock> kept;
    for (const Lock& l : locks) {
        if (l.handle != handle || l.file != file || l.end <= start || end <= l.start) {
            kept.push_back(l);
            continue;
        }
        // The part in front of the range and the part behind it are kept separately: unlocking 40
        // to 60 of a lock on 0 to 100 leaves 0 to 40 and 60 to 100. Both keep their old kind.
        if (l.start < start) kept.push_back(Lock{handle, file, l.start, start, l.kind});
        if (end < l.end) kept.push_back(Lock{handle, file, end, l.end, l.kind});
    }
    if (kind != pc::backend::LockKind::unlock) kept.push_back(Lock{handle, file, start, end, kind});
    locks = std::move(kept);
    return dos::dos_ok;
}

dos::DosError MemoryFileSystem::lock(int handle, uint64_t start, uint64_t length, pc::backend::LockKind kind) {
    Operation e{.op = Op::lock, .handle = handle, .amount = start, .length = length, .lock = kind};
    e.result = injected(Op::lock);
    if (!e.result)
        e.result = [&]() -> dos::DosError {
            auto it = handles.find(handle);
            if (it == handles.end()) return dos::dos_invalid_handle;
            // An exclusive lock needs a handle that can write and a shared one a handle that can
            // read. Unlocking needs neither.
            if (kind == pc::backend::LockKind::exclusive && !it->second.can_write) return dos::dos_access_denied;
            if (kind == pc::backend::LockKind::shared && !it->second.can_read) return dos::dos_access_denied;
            return set_lock(handle, it->second.key, start, length, kind);
        }();
    return record(e);
}

// Follows the name component by component, using the stored spelling for as long as entries exist
// and the caller's spelling from the first one that does not. With only "Data" present,
// "DATA\new\x.txt" becomes "Data/new/x.txt" below the current directory, missing_at points at
// "new" and the cause is missing_directory.
pc::backend::HostFile MemoryFileSystem::host_file(std::string_view name) {
    const std::string key = fold(name);
    const std::string spelt = normal(name);
    pc::backend::HostFile file{current_directory};
    for (size_t start = 0; start < key.size();) {
        const size_t end = std::min(key.find('\\', start), key.size());
        const std::string prefix = key.substr(0, end);
        const bool last = end == key.size();
        const auto directory = directories.find(prefix);
        const auto entry = files.find(prefix);
        // A plain file is accepted only as the last component; in the middle of a name it falls
        // through to the not_a_directory case.
        if (directory != directories.end() || (last && entry != files.end())) {
            file.path = joined(file.path, last_component(directory != directories.end() ? directory->second
                                                                                        : normal(entry->second.name)));
            start = end + 1;
            continue;
        }
        // From the first component that is not there, or is no directory, the name as given.
        size_t rest = start;
        // The file standing where a directory is needed does exist, so it goes into the path with
        // its stored spelling and the missing part starts after it. This cannot run past the end,
        // because the last component was handled above and a key has no trailing separator.
        if (entry != files.end()) {
            file.path = joined(file.path, last_component(normal(entry->second.name)));
            rest = end + 1;
        }
        // Joining with an empty entry counts the slash to come, so this is the index of the first
        // missing character.
        file.missing_at = joined(file.path, "").size();
        file.path = joined(file.path, spelt.substr(rest));
        std::replace(file.path.begin() + static_cast<std::ptrdiff_t>(file.missing_at), file.path.end(), '\\', '/');
        file.cause = entry != files.end() ? dos::HostCause::not_a_directory
                     : last               ? dos::HostCause::missing_file
                                          : dos::HostCause::missing_directory;
        return file;
    }
    // Reached only when the whole name exists. A cause remembered from an earlier failure is
    // therefore not reported for a name that is missing; that case has already returned with its
    // own cause.
    if (directories.contains(key)) {
        file.cause = dos::HostCause::is_a_directory;
    } else if (const auto cause = causes.find(key); cause != causes.end()) {
        file.cause = cause->second;
    }
    return file;
}

void MemoryFileSystem::hold_lock(std::string_view name, uint64_t start, uint64_t length, pc::backend::LockKind kind) {
    // The lock is held under other_program instead of a real handle, so it clashes with the
    // program's handles and no close releases it. The result is dropped: a range that is already
    // taken stays as it was.
    set_lock(other_program, fold(name), start, length, kind);
}

void MemoryFileSystem::put(std::string_view name, std::string_view contents) {
    const std::string key = fold(name);
    const std::string spelt = normal(name);
    // Climbs from the file's directory to the top. For "Data\Sub\a.txt" it enters "data\sub" and
    // then "data", spelt "Data\Sub" and "Data"; directories already known keep their first
    // spelling.
    for (std::string dir = parent_of(key); !dir.empty(); dir = parent_of(dir))
        directories.try_emplace(dir, spelt.substr(0, dir.size()));
    auto [it, added] = files.try_emplace(key, File{std::string(name), nullptr});
    if (added) {
        it->second.data = std::make_shared<std::string>(contents);
    } else {
        *it->second.data = contents;
    }
}

void MemoryFileSystem::add_directory(std::string_view name) {
    const std::string spelt = normal(name);
    for (std::string dir = fold(name); !dir.empty(); dir = parent_of(dir))
        directories.try_emplace(dir, spelt.substr(0, dir.size()));
}

bool MemoryFileSystem::exists(std::string_view name) const { return files.contains(fold(name)); }

// Tells a missing file, which gives no value, from an empty one, which gives an empty string.
std::optional<std::string> MemoryFileSystem::contents(std::string_view name) const {
    auto it = files.find(fold(name));
    if (it == files.end()) return std::nullopt;
    return *it->second.data;
}

std::vector<std::string> MemoryFileSystem::file_names() const {
    std::vector<std::string> names;
    for (const auto& [key, file] : files) names.push_back(file.name);
    return names;
}

// nth counts matching operations from now on, and 1 means the very next. With nth 2 and kind
// write, the first write passes and the second fails; without a kind, operations of every sort
// count.
void MemoryFileSystem::fail(int nth, int error, std::optional<Op> kind, pc::backend::HostCause cause) {
    faults.push_back(Fault{nth, static_cast<dos::DosError>(error), kind, cause});
}

// Failed operations are included, but not one cut off by the crash in injected(), which never
// reached the log.
int MemoryFileSystem::count(Op op) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [op](const Operation& e) { return e.op == op; }));
}

}  // namespace test
