#include "editor/record/user_file_replace.h"

#include <cstring>

uint32_t replace_user_file(rt::SharedRecordFile& users, std::string_view read_as, std::string_view temp_name,
                           const std::function<bool(const UserRecord&, uint32_t)>& keep) {
    const rt::Replacement how{.read_as = read_as,
                              .record_size = user_record_size,
                              .temporary = temp_name,
                              .new_record_size = user_record_size,
                              .none_left_no_file = true};
    return users.replace(how, [&keep](const void* record, uint32_t number, void* room) {
        // Each record is looked at where it was read, and copied only into what is written.
        if (!keep(*static_cast<const UserRecord*>(record), number)) return false;
        std::memcpy(room, record, user_record_size);
        return true;
    });
}
