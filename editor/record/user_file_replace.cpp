#include "editor/record/user_file_replace.h"

#include "runtime/file_sharing.h"

uint32_t replace_user_file(rt::RecordPass users, std::string_view temp_name, std::string_view target,
                           const std::function<bool(const UserRecord&, uint32_t)>& keep) {
    // A run that fails on the way leaves no temporary file behind.
    rt::TemporaryFile temporary(temp_name);
    rt::RecordFile temp;
    rt::assign(temp, temp_name);
    rt::rewrite(temp, user_record_size, rt::RecordPass::buffer_bytes);
    rt::seek(users.file, 0);
    const uint32_t count = rt::file_size(users.file);
    uint32_t kept = 0;
    for (uint32_t number = 1; number <= count; ++number) {
        // Each record is looked at where it was read, and copied only into what is written.
        const auto& record = *static_cast<const UserRecord*>(users.next());
        if (keep(record, number)) {
            rt::write_record(temp, &record);
            ++kept;
        }
    }
    rt::flush(temp);
    rt::close(temp);
    rt::close(users.file);
    if (kept == 0) {
        rt::erase(temp);
        temporary.placed = true;
        rt::erase(users.file);
    } else {
        rt::replace(temp, target);
        temporary.placed = true;
    }
    return kept;
}
