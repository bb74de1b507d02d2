#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/output.h"
#include "editor/editor_state.h"
#include "editor/record/user_record.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace test {

using Op = MemoryFileSystem::Op;

// A player as the game wrote it: every byte of the record, those after the texts and the
// fields this system does not interpret included, holds something a careless writer would
// lose.
inline UserRecord player(const char* first, const char* alias, uint8_t seed) {
    UserRecord r;
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 % 251);
    r.first_name = first;
    r.last_name = "QUELLING";
    r.alias = alias;
    r.gender = 'F';
    r.preference = 'S';
    r.city = "Duluth";
    r.state = "MN";
    r.last_call_month.set(7);
    r.last_call_day.set(4);
    r.last_call_year.set(1995);
    r.marital_status = 'M';
    r.message_pointer.set(1234567);
    return r;
}

inline std::string bytes_of(const UserRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

inline std::string file_of(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records) bytes += bytes_of(r);
    return bytes;
}

// The user file holds exactly these records; differences are named by record, not dumped.
inline void expect_records(const MemoryFileSystem& fs, const std::vector<UserRecord>& records) {
    const std::optional<std::string> file = fs.contents("users.dat");
    ASSERT_TRUE(file.has_value()) << "users.dat is missing";
    ASSERT_EQ(file->size(), records.size() * sizeof(UserRecord));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(file->compare(i * sizeof(UserRecord), sizeof(UserRecord), bytes_of(records[i])) == 0)
            << "record " << i + 1 << " differs";
}

inline const std::vector<UserRecord>& three_players() {
    static const std::vector<UserRecord> players = {
        player("MARTHA", "Nightjar", 0x11),
        player("DESMOND", "Gravel", 0x22),
        player("HORTENSE", "Pilgrim", 0x33),
    };
    return players;
}

inline const std::vector<UserRecord>& five_players() {
    static const std::vector<UserRecord> players = {
        player("MARTHA", "Nightjar", 0x11),  player("DESMOND", "Gravel", 0x22),    player("HORTENSE", "Pilgrim", 0x33),
        player("IGNATIUS", "Bramble", 0x44), player("WILHELMINA", "Sorrel", 0x55),
    };
    return players;
}

// A caller on the line and the user file open on record `number`, the cursor where the
// browser leaves it for a command; the log and the bytes sent start empty.
class EditorCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs = MemoryFileSystem{};
        start_test_machine({}, &fs, caller_on(1));
        user_file =
            rt::SharedRecordFile(user_file_name, user_record_size);  // the last machine is gone, and its files with it
        open_caller_port();
        // A command that waits for more keys than a test typed ends on a lost carrier
        // instead of waiting for ever.
        caller().hangs_up_when = [] { return caller().carrier_queries > 100000; };
        rt::console_start();
        rt::exit_proc = nullptr;
        rt::file_mode = 2;
        door_state_reset();
        door.local_color = true;
        door.cur_fg = 7;
        door.cur_bg = 0;
        rt::window(1, 1, 80, 24);
    }

    void open_at(const std::vector<UserRecord>& records, uint32_t number) {
        fs.put("users.dat", file_of(records));
        fs.log.clear();
        // As the browser holds it: in use beside other nodes, open for single records.
        ASSERT_TRUE(user_file.open());
        user_file.read(number, &current_record);
        door_goto(56, 13);
        caller().written.clear();
        use_handle = fs.log.front().handle;  // the use's open comes first
        opened_handle = last_open(-1);
        opened_position = uint64_t{number} * user_record_size;
        fs.log.clear();
        fs.identity_lookups = 0;
    }

    // Runs one command with the caller's keys; every key is used and the command ends
    // by returning.
    void run(void (*command)(), std::string_view keys) {
        test::caller_types(keys);
        EXPECT_EQ(rt::run_program(command), 0);
        EXPECT_TRUE(caller().carrier_on) << "the command waited for more keys than were typed";
        EXPECT_EQ(caller_bytes_unread(), 0u) << "keys left unread";
    }

    UserRecord stored(uint32_t number) const {
        UserRecord r;
        const std::string file = *fs.contents("users.dat");
        std::memcpy(&r, file.data() + (number - 1) * sizeof r, sizeof r);
        return r;
    }

    // The handle of the log's last open, or `none` when there is none: the one the user
    // file's records are read by, opened after the use's own.
    int last_open(int none) const {
        int handle = none;
        for (const auto& e : fs.log)
            if (e.op == Op::open && e.result == pc::backend::dos_ok) handle = e.handle;
        return handle;
    }

    // Where the file system's handle of the records stands, from the log of its operations
    // since the set-up.
    uint64_t handle_position() const {
        const int records = last_open(opened_handle);
        uint64_t position = records == opened_handle ? opened_position : 0;
        for (const auto& e : fs.log) {
            if (e.handle != records) continue;
            if (e.op == Op::open) position = 0;
            if (e.op == Op::seek) position = e.amount;
            if (e.op == Op::read || e.op == Op::write) position += e.done;
        }
        return position;
    }

    // Between commands memory and file agree and the file stands just after the record.
    void expect_in_step(uint32_t number) {
        EXPECT_EQ(user_file.position(), number);
        EXPECT_TRUE(bytes_of(current_record) == bytes_of(stored(number))) << "memory and file differ";
        EXPECT_EQ(handle_position(), uint64_t{number} * user_record_size);
    }

    // The log without the locks: what was read and written.
    std::vector<MemoryFileSystem::Operation> file_operations() const {
        std::vector<MemoryFileSystem::Operation> list;
        for (const auto& e : fs.log)
            if (e.op != Op::lock) list.push_back(e);
        return list;
    }

    // The tail of the log that an update leaves for record `number`: the record stored and
    // read back, as the editor's store_current_record does it.
    void expect_stored_at(uint32_t number) {
        const uint64_t at = uint64_t{number - 1} * user_record_size;
        const auto ops = file_operations();
        ASSERT_GE(ops.size(), 4u);
        const auto* tail = &ops[ops.size() - 4];
        EXPECT_EQ(tail[0].op, Op::seek);
        EXPECT_EQ(tail[0].amount, at);
        EXPECT_EQ(tail[1].op, Op::write);
        EXPECT_EQ(tail[1].done, user_record_size);
        EXPECT_EQ(tail[2].op, Op::seek);
        EXPECT_EQ(tail[2].amount, at);
        EXPECT_EQ(tail[3].op, Op::read);
        EXPECT_EQ(tail[3].done, user_record_size);
    }

    // An edit of record `number` as it is in the file now: an exclusive lock over the
    // record, the record read again, then (after `between` other operations: a scan) the
    // store, and the lock let go as the last step. `records` is how many records the lock
    // covers, 0 for all.
    void expect_edit_under_lock(uint32_t number, uint32_t records = 1) {
        const uint64_t at = uint64_t{number - 1} * user_record_size;
        ASSERT_GE(fs.log.size(), 8u);
        const auto& lock = fs.log.front();
        EXPECT_EQ(lock.op, Op::lock);
        EXPECT_EQ(lock.lock, pc::backend::LockKind::exclusive);
        EXPECT_EQ(lock.handle, use_handle) << "on the use's own open";
        if (records == 0) {
            EXPECT_EQ(lock.amount, 0u);
            EXPECT_GE(lock.length, uint64_t{32767} * user_record_size) << "every record the file can hold";
        } else {
            EXPECT_EQ(lock.amount, at);
            EXPECT_EQ(lock.length, uint64_t{records} * user_record_size);
        }
        EXPECT_EQ(fs.log[1].op, Op::seek);
        EXPECT_EQ(fs.log[1].amount, at);
        EXPECT_EQ(fs.log[2].op, Op::read) << "the record is read again under the lock";
        EXPECT_EQ(fs.log[2].done, user_record_size);
        const auto& unlock = fs.log.back();
        EXPECT_EQ(unlock.op, Op::lock);
        EXPECT_EQ(unlock.lock, pc::backend::LockKind::unlock);
        EXPECT_EQ(fs.count(Op::lock), 2) << "one lock, one unlock";
        EXPECT_EQ(fs.locks_held(), 1u) << "only the use stays";
        expect_stored_at(number);
    }

    MemoryFileSystem fs;
    int use_handle = -1;
    int opened_handle = -1;
    uint64_t opened_position = 0;
};

}  // namespace test
