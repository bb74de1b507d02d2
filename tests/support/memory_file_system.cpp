#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace test {
namespace {

using pc::backend::EntryKind;

// One spelling per file: ASCII case folded, one kind of separator, none doubled or leading.
std::string fold(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == '/') c = '\\';
        if (c == '\\' && (key.empty() || key.back() == '\\')) continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        key += c;
    }
    if (!key.empty() && key.back() == '\\') key.pop_back();
    return key;
}

std::string parent_of(const std::string& key) {
    const size_t cut = key.rfind('\\');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

}  // namespace

int MemoryFileSystem::injected(Op op) {
    int error = pc::backend::dos_ok;
    for (Fault& f : faults) {
        if (f.kind && *f.kind != op) continue;
        if (--f.remaining == 0 && error == pc::backend::dos_ok) error = f.error;
    }
    std::erase_if(faults, [](const Fault& f) { return f.remaining <= 0; });
    return error;
}

int MemoryFileSystem::record(Operation entry) {
    log.push_back(std::move(entry));
    return log.back().result;
}

int MemoryFileSystem::parent_missing(const std::string& key) const {
    const std::string parent = parent_of(key);
    return !parent.empty() && !directories.contains(parent) ? pc::backend::dos_path_not_found
                                                            : pc::backend::dos_ok;
}

int MemoryFileSystem::open(std::string_view name, uint8_t mode, int& handle) {
    Operation e{Op::open, std::string(name), {}, -1, mode};
    const std::string key = fold(name);
    const uint8_t access = mode & 7;
    if ((e.result = injected(Op::open))) return record(e);
    if (access > 2) {
        e.result = pc::backend::dos_invalid_access_code;
    } else if (directories.contains(key)) {
        e.result = pc::backend::dos_access_denied;
    } else if (auto it = files.find(key); it == files.end()) {
        e.result = parent_missing(key) ? parent_missing(key) : pc::backend::dos_file_not_found;
    } else {
        handle = next_handle++;
        handles[handle] = Handle{it->second.data, 0, access != 1, access != 0};
        e.handle = handle;
    }
    return record(e);
}

int MemoryFileSystem::create(std::string_view name, int& handle) {
    Operation e{Op::create, std::string(name)};
    const std::string key = fold(name);
    if ((e.result = injected(Op::create))) return record(e);
    if (key.empty() || directories.contains(key)) {
        e.result = pc::backend::dos_access_denied;
    } else if ((e.result = parent_missing(key))) {
    } else {
        auto [it, added] = files.try_emplace(key, File{std::string(name), nullptr});
        if (added) {
            it->second.data = std::make_shared<std::string>();
        } else {
            it->second.data->clear();  // the existing entry keeps its name
        }
        handle = next_handle++;
        handles[handle] = Handle{it->second.data, 0, true, true};
        e.handle = handle;
    }
    return record(e);
}

int MemoryFileSystem::read(int handle, void* buffer, size_t count, size_t& done) {
    Operation e{Op::read, {}, {}, handle, 0, count};
    done = 0;
    if ((e.result = injected(Op::read))) return record(e);
    auto it = handles.find(handle);
    if (it == handles.end()) {
        e.result = pc::backend::dos_invalid_handle;
    } else if (!it->second.can_read) {
        e.result = pc::backend::dos_access_denied;
    } else {
        Handle& h = it->second;
        const uint64_t available = h.position < h.data->size() ? h.data->size() - h.position : 0;
        done = static_cast<size_t>(std::min<uint64_t>(count, available));
        std::memcpy(buffer, h.data->data() + h.position, done);
        h.position += done;
        e.done = done;
    }
    return record(e);
}

int MemoryFileSystem::write(int handle, const void* buffer, size_t count, size_t& done) {
    Operation e{Op::write, {}, {}, handle, 0, count};
    done = 0;
    if ((e.result = injected(Op::write))) return record(e);
    auto it = handles.find(handle);
    if (it == handles.end()) {
        e.result = pc::backend::dos_invalid_handle;
    } else if (!it->second.can_write) {
        e.result = pc::backend::dos_access_denied;
    } else {
        Handle& h = it->second;
        done = static_cast<size_t>(std::min<uint64_t>(count, free_space));
        free_space -= done;
        if (h.data->size() < h.position + done) h.data->resize(h.position + done, '\0');
        std::memcpy(h.data->data() + h.position, buffer, done);
        h.position += done;
        e.done = done;
    }
    return record(e);
}

int MemoryFileSystem::seek(int handle, uint64_t position) {
    Operation e{Op::seek, {}, {}, handle, 0, position};
    if ((e.result = injected(Op::seek))) return record(e);
    auto it = handles.find(handle);
    if (it == handles.end()) {
        e.result = pc::backend::dos_invalid_handle;
    } else {
        it->second.position = position;
    }
    return record(e);
}

int MemoryFileSystem::size(int handle, uint64_t& bytes) {
    Operation e{Op::size, {}, {}, handle};
    if ((e.result = injected(Op::size))) return record(e);
    auto it = handles.find(handle);
    if (it == handles.end()) {
        e.result = pc::backend::dos_invalid_handle;
    } else {
        bytes = it->second.data->size();
    }
    return record(e);
}

int MemoryFileSystem::flush(int handle) {
    Operation e{Op::flush, {}, {}, handle};
    if ((e.result = injected(Op::flush))) return record(e);
    if (!handles.contains(handle)) e.result = pc::backend::dos_invalid_handle;
    return record(e);
}

int MemoryFileSystem::close(int handle) {
    Operation e{Op::close, {}, {}, handle};
    if ((e.result = injected(Op::close))) return record(e);
    if (!handles.erase(handle)) e.result = pc::backend::dos_invalid_handle;
    return record(e);
}

int MemoryFileSystem::erase(std::string_view name) {
    Operation e{Op::erase, std::string(name)};
    const std::string key = fold(name);
    if ((e.result = injected(Op::erase))) return record(e);
    if (directories.contains(key)) {
        e.result = pc::backend::dos_access_denied;
    } else if (!files.erase(key)) {
        e.result = parent_missing(key) ? parent_missing(key) : pc::backend::dos_file_not_found;
    }
    return record(e);
}

int MemoryFileSystem::rename(std::string_view from, std::string_view to) {
    Operation e{Op::rename, std::string(from), std::string(to)};
    const std::string from_key = fold(from);
    const std::string to_key = fold(to);
    if ((e.result = injected(Op::rename))) return record(e);
    auto it = files.find(from_key);
    if (it == files.end()) {
        e.result = parent_missing(from_key) ? parent_missing(from_key) : pc::backend::dos_file_not_found;
    } else if ((e.result = parent_missing(to_key))) {
    } else if (to_key.empty() || files.contains(to_key) || directories.contains(to_key)) {
        e.result = pc::backend::dos_access_denied;
    } else {
        File moved{std::string(to), it->second.data};
        files.erase(it);
        files.emplace(to_key, std::move(moved));
    }
    return record(e);
}

int MemoryFileSystem::replace(std::string_view from, std::string_view to) {
    Operation e{Op::replace, std::string(from), std::string(to)};
    const std::string from_key = fold(from);
    const std::string to_key = fold(to);
    if ((e.result = injected(Op::replace))) return record(e);
    auto it = files.find(from_key);
    if (it == files.end()) {
        e.result = parent_missing(from_key) ? parent_missing(from_key) : pc::backend::dos_file_not_found;
    } else if ((e.result = parent_missing(to_key))) {
    } else if (to_key.empty() || directories.contains(to_key)) {
        e.result = pc::backend::dos_access_denied;
    } else if (from_key != to_key) {
        std::shared_ptr<std::string> data = it->second.data;
        files.erase(it);
        auto target = files.try_emplace(to_key, File{std::string(to), nullptr}).first;
        target->second.data = std::move(data);  // an existing entry keeps its name
    }
    return record(e);
}

EntryKind MemoryFileSystem::find(std::string_view name) {
    Operation e{Op::find, std::string(name)};
    const std::string key = fold(name);
    EntryKind kind = EntryKind::none;
    if ((e.result = injected(Op::find))) {
    } else if (directories.contains(key)) {
        kind = EntryKind::directory;
    } else if (files.contains(key)) {
        kind = EntryKind::file;
    }
    record(e);
    return kind;
}

void MemoryFileSystem::put(std::string_view name, std::string_view contents) {
    const std::string key = fold(name);
    for (std::string dir = parent_of(key); !dir.empty(); dir = parent_of(dir)) directories.insert(dir);
    auto [it, added] = files.try_emplace(key, File{std::string(name), nullptr});
    if (added) {
        it->second.data = std::make_shared<std::string>(contents);
    } else {
        *it->second.data = contents;
    }
}

void MemoryFileSystem::add_directory(std::string_view name) {
    for (std::string dir = fold(name); !dir.empty(); dir = parent_of(dir)) directories.insert(dir);
}

bool MemoryFileSystem::exists(std::string_view name) const { return files.contains(fold(name)); }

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

void MemoryFileSystem::fail(int nth, int error, std::optional<Op> kind) {
    faults.push_back(Fault{nth, error, kind});
}

int MemoryFileSystem::count(Op op) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [op](const Operation& e) { return e.op == op; }));
}

}  // namespace test
