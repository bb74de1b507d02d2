#include "tools/convert_main.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "editor/record/file_exists.h"
#include "pc/host.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/shared_record_file.h"
#include "tools/user_file_layout.h"

namespace {

constexpr const char* message_file_name = "messages.dat";
constexpr const char* new_file_name = "newuser.dat";
constexpr const char* kept_file_name = "old.dat";
// A user file of another layout, as sysexits names bad input data.
constexpr int data_error = 65;

std::array<uint8_t, layout_sample_bytes> layout_sample;

void reset_messages() {
    rt::TextFile messages;
    rt::assign(messages, message_file_name);
    rt::rewrite(messages);
    rt::write_line(messages, "0");
    rt::write_line(messages, "0");
    rt::close(messages);
}

// users.dat's layout, from its size and, when that leaves it open, its first bytes.
LayoutVerdict layout_of_user_file() {
    rt::RecordFile probe;
    rt::assign(probe, user_file_name);
    rt::reset(probe, 1);  // records of one byte: the size in bytes
    const LayoutVerdict verdict = user_file_layout(rt::file_size(probe), [&probe] {
        rt::reset(probe, layout_sample_bytes);
        rt::read_record(probe, layout_sample.data());
        return std::span<const uint8_t>(layout_sample);
    });
    rt::close(probe);
    return verdict;
}

// A conversion that would stop at old.dat, or ruin a file of another layout, is refused
// before any file changes, the message file included.
void refuse_what_cannot_be_converted() {
    if (file_exists(kept_file_name)) {
        // An old.dat that is a second name of users.dat is a run of ours that stopped
        // between the two names: users.dat is still the old file, so the second name goes
        // and the conversion is made again. Any other old.dat would refuse the old file's
        // second name, as it always has: the numbered error that would end the run ends it
        // now, its reason given first so that it stands.
        if (!rt::same_file(user_file_name, kept_file_name)) {
            rt::set_end_reason(
                "old.dat is left from an earlier conversion, so nothing was changed (file access denied); check "
                "that users.dat is the converted file, then move old.dat away");
            rt::io_error(pc::backend::dos_access_denied, kept_file_name);
        }
        rt::RecordFile unfinished;
        rt::assign(unfinished, kept_file_name);
        rt::erase(unfinished);
    }
    const LayoutVerdict verdict = layout_of_user_file();
    if (verdict.layout != UserFileLayout::previous)
        rt::halt_with_reason(data_error, std::string(user_file_name) + " " + verdict.reason + "; nothing was changed");
}

}  // namespace

void convert_record(const OldUserRecord& old, UserRecord& r) {
    // A block at the same offset in both layouts.
    const auto block = [&r, &old](size_t offset, size_t size) {
        std::memcpy(reinterpret_cast<char*>(&r) + offset, reinterpret_cast<const char*>(&old) + offset, size);
    };
    // The texts move with the bytes after them, which carry no meaning, as they stood.
    block(offsetof(UserRecord, first_name), sizeof r.first_name);
    block(offsetof(UserRecord, last_name), sizeof r.last_name);
    block(offsetof(UserRecord, alias), sizeof r.alias);
    r.gender = old.gender;
    r.preference = old.preference;
    block(offsetof(UserRecord, city), sizeof r.city);
    block(offsetof(UserRecord, state), sizeof r.state);
    block(offsetof(UserRecord, last_call_month), 8);  // the last-call group
    std::memcpy(r.opaque_group, old.opaque_group, sizeof r.opaque_group);
    r.opaque_byte_1 = old.opaque_byte_1;
    r.marital_status = old.marital_status;
    r.opaque_byte_2 = old.opaque_byte_2;
    r.message_pointer.set(0);
    std::memcpy(r.opaque_word, old.opaque_word, sizeof r.opaque_word);
    std::memset(r.appended_block, 0, sizeof r.appended_block);
}

void convert_main() {
    // Nobody else may have the user file while it is converted, and nothing changes, the
    // message file neither, when it cannot be had.
    if (!file_exists(user_file_name)) {
        if (file_exists(message_file_name)) reset_messages();
        pc::record_line("no users.dat: nothing converted");
        return;
    }
    rt::SharedRecordFile users(user_file_name, user_record_size);
    const rt::LetGoOnLeaving held{users};
    const bool had = users.take(rt::UseKind::sole);
    if (had) refuse_what_cannot_be_converted();
    if (file_exists(message_file_name)) reset_messages();
    // A program waited for may have erased the user file: there is nothing to convert.
    if (!had) return pc::record_line("no users.dat: nothing converted");

    // The players stay in a complete users.dat throughout: the old file gets its second
    // name first, which fails when old.dat exists and leaves users.dat as it was; then the
    // new file, on disk first, takes the name users.dat in one atomic step.
    const rt::Replacement how{.record_size = old_user_record_size,
                              .temporary = new_file_name,
                              .new_record_size = user_record_size,
                              .old_name = kept_file_name};
    const uint32_t count = users.replace(how, [](const void* old, uint32_t, void* room) {
        convert_record(*static_cast<const OldUserRecord*>(old), *static_cast<UserRecord*>(room));
        return true;
    });
    users.close();
    pc::record_line("users.dat converted to the current layout, players: " + std::to_string(count) +
                    "; the previous file is old.dat");
}

void convert_program() {
    rt::console_start();
    rt::file_mode = 2;
    convert_main();
}
