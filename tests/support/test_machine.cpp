/*
 * Builds the simulated machine that tests run on and reads its screen back. Each start replaces
 * the current fakes and hands their addresses to pc::machine_start, so references from an earlier
 * start are dead. Waits and sleeps move the shared fake clock, from which both wall time and
 * monotonic time are derived.
 */
#include "tests/support/test_machine.h"

#include <memory>

#include "pc/idle.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "runtime/program.h"

namespace test {
namespace {

// Null until the first start_test_machine, which must come before machine() or a wait.
std::unique_ptr<TestMachine> current;
std::function<void()> program_body;

}  // namespace

void FakeConsole::present(const pc::backend::ScreenView&) {
    ++presents;
    // A redraw opens the next wait, letting next_key release one more key.
    released_this_wait = false;
}

bool FakeConsole::next_key(uint16_t& key_word) {
    if (keys.empty()) return false;
    if (one_key_per_wait) {
        if (released_this_wait) return false;
        released_this_wait = true;
    }
    key_word = keys.front();
    keys.pop_front();
    return true;
}

void FakeConsole::type(std::string_view text) {
    // The cast stops characters above 0x7F from sign-extending into the scan code byte.
    for (char c : text) keys.push_back(static_cast<uint8_t>(c));
}

void FakeConsole::type_extended(uint8_t scan_code) { keys.push_back(static_cast<uint16_t>(scan_code << 8)); }

pc::backend::DateTime FakeClock::now() {
    pc::backend::DateTime t = start;
    // Counted in hundredths: 23:59:59.50 plus 1000 ms is 8640050, one day and 50 left over, so the
    // next day at 00:00:00.50.
    const uint64_t total_cs =
        (uint64_t{start.hour} * 3600 + start.minute * 60 + start.second) * 100 + start.hundredths + elapsed_ms / 10;
    const uint64_t day_cs = 24ull * 3600 * 100;
    const uint64_t cs = total_cs % day_cs;
    t.day = static_cast<uint8_t>(start.day + total_cs / day_cs);  // tests stay within a month
    t.hour = static_cast<uint8_t>(cs / 360000);
    t.minute = static_cast<uint8_t>(cs / 6000 % 60);
    t.second = static_cast<uint8_t>(cs / 100 % 60);
    t.hundredths = static_cast<uint8_t>(cs % 100);
    return t;
}

void FakeClock::set_time(uint8_t hour, uint8_t minute, uint8_t second) {
    start.hour = hour;
    start.minute = minute;
    start.second = second;
    start.hundredths = 0;
    // Monotonic time drops back to zero as well.
    elapsed_ms = 0;
}

void FakeWaiter::wait(uint32_t timeout_ms) {
    ++waits;
    timeouts.push_back(timeout_ms);
    // A wait until input has no length to pass, so it takes ms_per_wait even with sleeps_out set.
    current->clock.advance(sleeps_out && timeout_ms != pc::until_input ? timeout_ms : ms_per_wait);
}

void FakeWaiter::sleep(uint32_t ms) {
    current->clock.advance(ms);
    // The clock has already moved, so the callback sees the time at the end of the sleep.
    if (while_asleep) while_asleep(current->clock.elapsed_ms);
}

TestMachine& start_test_machine(const pc::backend::MachineConfig& config, pc::backend::FileSystem* files,
                                const std::array<pc::backend::Line*, 4>& lines, pc::backend::LineWiring* wiring) {
    current = std::make_unique<TestMachine>();
    current->clock.start = {1995, 7, 4, 2, 12, 0, 0, 0};
    current->files = files;
    pc::Backends b;
    b.console = &current->console;
    b.clock = &current->clock;
    b.waiter = &current->waiter;
    b.failure_log = &current->failure_log;
    b.run_record = &current->run_record;
    b.notices = &current->notices;
    b.settings = &current->settings;
    // Files, lines and wiring stay the caller's and must outlive their use by the machine.
    b.files = files;
    b.local_call = &current->local_call;
    b.config = config;
    for (size_t i = 0; i < lines.size(); ++i) b.lines[i] = lines[i];
    b.wiring = wiring;
    pc::machine_start(b);
    return *current;
}

TestMachine& machine() { return *current; }

int run_as_program(std::function<void()> body) {
    // The lambda captures nothing, so it reaches the body through this variable.
    program_body = std::move(body);
    return rt::run_program([] { program_body(); });
}

char screen_char(int col, int row) {
    // Each cell is a character byte, then its attribute: column 3, row 2 is at (80 + 2) * 2 = 164.
    return static_cast<char>(pc::text_cells()[((row - 1) * pc::screen_columns + (col - 1)) * 2]);
}

uint8_t screen_attr(int col, int row) { return pc::text_cells()[((row - 1) * pc::screen_columns + (col - 1)) * 2 + 1]; }

std::string screen_row_text(int row) { return screen_text(1, row, pc::screen_columns); }

std::string screen_text(int col, int row, size_t length) {
    std::string s;
    // Text stops at the right edge: 10 characters from column 78 give 3.
    for (size_t i = 0; i < length && col + static_cast<int>(i) <= pc::screen_columns; ++i)
        s += screen_char(col + static_cast<int>(i), row);
    return s;
}

}  // namespace test
