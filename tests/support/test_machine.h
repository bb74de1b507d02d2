#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend/clock.h"
#include "pc/backend/console.h"
#include "pc/backend/failure_log.h"
#include "pc/backend/file_system.h"
#include "pc/backend/line.h"
#include "pc/backend/line_wiring.h"
#include "pc/backend/local_call.h"
#include "pc/backend/machine_config.h"
#include "pc/backend/notices.h"
#include "pc/backend/run_record.h"
#include "pc/backend/waiter.h"
#include "posix/settings/linux_settings.h"

namespace test {

// Keys typed on the scripted keyboard; the console hands them out one per idle wait or
// all at once, as the test chooses.
class FakeConsole final : public pc::backend::Console {
public:
    void present(const pc::backend::ScreenView& screen) override;
    bool next_key(uint16_t& key_word) override;
    void beep() override { ++beeps; }
    bool can_type() const override { return keyboard; }

    void type(std::string_view text);  // plain characters
    void type_extended(uint8_t scan_code);
    bool keys_left() const { return !keys.empty(); }

    std::deque<uint16_t> keys;
    int presents = 0;
    int beeps = 0;
    bool one_key_per_wait = false;
    bool released_this_wait = false;
    bool keyboard = true;  // false: nobody can type on it
};

// A clock that moves only when the program waits or a test says so.
class FakeClock final : public pc::backend::Clock {
public:
    pc::backend::DateTime now() override;
    uint64_t monotonic_ms() override { return elapsed_ms; }
    void advance(uint64_t ms) { elapsed_ms += ms; }
    void set_time(uint8_t hour, uint8_t minute, uint8_t second);

    pc::backend::DateTime start{};  // the wall-clock time at elapsed 0
    uint64_t elapsed_ms = 0;
};

// The idle wait: counts, and lets virtual time pass.
class FakeWaiter final : public pc::backend::Waiter {
public:
    void wait(uint32_t timeout_ms) override;
    void sleep(uint32_t ms) override;  // lets exactly that much virtual time pass
    int waits = 0;
    uint32_t ms_per_wait = 0;        // virtual time each wait lets pass (0: none)
    bool sleeps_out = false;         // nothing comes: a wait with a timeout lets all of it pass
    std::vector<uint32_t> timeouts;  // what each wait was given
    // What another program does while this one sleeps, given the virtual time then.
    std::function<void(uint64_t)> while_asleep;
};

// The host's side of a local call: counts the door's word, and runs what the test hands it
// at that moment.
class FakeLocalCall final : public pc::backend::LocalCall {
public:
    void begin_local_call() override {
        ++calls;
        if (on_call) on_call();
    }
    int calls = 0;
    std::function<void()> on_call;
};

// Keeps every line the program hands its failure log.
class FakeFailureLog final : public pc::backend::FailureLog {
public:
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Keeps every line of a batch run's account.
class FakeRunRecord final : public pc::backend::RunRecord {
public:
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Keeps every notice of the running program.
class FakeNotices final : public pc::backend::Notices {
public:
    void write_notice(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

struct TestMachine {
    FakeConsole console;
    FakeLocalCall local_call;
    FakeClock clock;
    FakeWaiter waiter;
    FakeFailureLog failure_log;
    FakeRunRecord run_record;
    FakeNotices notices;
    // The Linux host's own words for its settings, so that a message reads as the sysop
    // reads it.
    posix::LinuxSettings settings;
    pc::backend::FileSystem* files = nullptr;  // a test that needs files installs one
};

// Starts the machine over fresh fakes: every part of it in its power-on state. The lines
// are what COM1..COM4 are wired to (none: nothing on that port); `wiring` wires lines after
// the start (none: no line comes later).
TestMachine& start_test_machine(const pc::backend::MachineConfig& config = {}, pc::backend::FileSystem* files = nullptr,
                                const std::array<pc::backend::Line*, 4>& lines = {},
                                pc::backend::LineWiring* wiring = nullptr);
TestMachine& machine();

// Runs the body as a program's main, so that a halt or an I/O error ends it as it ends a
// program; returns the exit code.
int run_as_program(std::function<void()> body);

// The screen as text: row 1-25, column 1-80 (1-based).
char screen_char(int col, int row);
uint8_t screen_attr(int col, int row);
std::string screen_row_text(int row);  // trailing spaces kept
std::string screen_text(int col, int row, size_t length);

}  // namespace test
