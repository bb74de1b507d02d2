// One scripted session of usered with a caller on the line and the sysop at the console,
// run in-process on the fake machine. At each check point of the script it writes what the
// caller has been sent so far (NAME.caller.bin) and the sysop's screen (NAME.dump), and
// lists the names in order in "checkpoints", for a terminal emulator to compare.
//
//   session_capture DIR    reads DIR/users.dat and DIR/kv1.dat, writes into DIR
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/local_ansi.h"
#include "door/terminal/output.h"
#include "door/terminal/toolkit_init.h"
#include "editor/record_browser.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "posix/start/screen_dump_file.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "serial/dispatcher.h"
#include "tests/support/caller_line.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint8_t scan_f2 = 60;

// Who does what next. Keys go in one at a time, each only once the program has taken
// every key before it and gone idle waiting for more, so the session is the same on every
// run whatever the two sides' queues would make of it.
struct Step {
    enum Kind { caller, sysop, sysop_function_key, check } kind;
    std::string text;  // keys, or the check point's name
    uint8_t scan_code = 0;
};

Step caller(std::string keys) { return {Step::caller, std::move(keys)}; }
Step sysop(std::string keys) { return {Step::sysop, std::move(keys)}; }
Step sysop_f2() { return {Step::sysop_function_key, "", scan_f2}; }
Step check(std::string name) { return {Step::check, std::move(name)}; }

// The demo data holds twelve players; record 1 is Martha Quelling.
const std::vector<Step> script = {
    check("record"),
    // ',' on the first record: the message and the pause prompt, any key goes on.
    caller(","),
    check("pause"),
    caller(" "),
    caller("..,"),  // record 3, then back to record 2
    // The first name in the highlighted field, with a typing slip taken back.
    caller("a"),
    caller("Jorx\bund"),
    check("field"),
    caller("\r"),
    caller("e"),
    check("choice"),
    caller("b\r"),  // preference: Bisexual
    // The last call 03/15/96 into the date template, the day typed twice.
    caller("d031\b1"),
    check("date"),
    caller("596\r"),
    caller("gFargo\r"),
    sysop("ind\r"),  // the sysop edits the state from the console
    check("edited"),
    // Chat: the caller's line runs past the margin and wraps its last word.
    sysop_f2(),
    caller("Hello there, I lost my private mail after the alias change and wonder why that is"),
    check("chat"),
    caller("\r"),
    sysop("Which alias?\r"),
    caller("Nightjar, but I typx\bed it\r"),
    sysop("Got it, I will look."),
    check("chat-bottom"),
    sysop("\x1b"),
    check("after-chat"),
    caller("y"),  // straight after the chat, over the cleared chat area
    check("jump-prompt"),
    caller("11\r"),  // written by an older game: letters outside the sets
    check("older-record"),
    caller("."),
    caller("."),  // past the end: the other pause prompt
    check("last"),
    caller("x"),
    caller("q"),
};

size_t step_index = 0, key_index = 0;
bool script_overrun = false;
std::string out_dir;
std::vector<std::string> checkpoints;
std::string failure;

bool write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void write_checkpoint(const std::string& name) {
    const std::string base = out_dir + "/" + name;
    std::string error;
    if (!write_bytes(base + ".caller.bin", test::caller().written)) failure = "cannot write " + base + ".caller.bin";
    if (!posix::write_screen_dump(base + ".dump", pc::screen_view(), error)) failure = error;
    checkpoints.push_back(name);
}

bool all_keys_taken() {
    return test::caller_bytes_unread() == 0 && !test::machine().console.keys_left() && pc::keyboard_count() == 0;
}

// Runs after every idle wait: the program is waiting for input.
void feed_next_key() {
    if (!all_keys_taken()) return;
    while (step_index < script.size()) {
        const Step& step = script[step_index];
        if (step.kind == Step::check) {
            write_checkpoint(step.text);
            ++step_index;
            continue;
        }
        if (step.kind == Step::sysop_function_key) {
            test::machine().console.type_extended(step.scan_code);
        } else {
            const std::string key(1, step.text[key_index]);
            if (step.kind == Step::caller)
                test::caller_types(key);
            else
                test::machine().console.type(key);
        }
        if (step.kind == Step::sysop_function_key || ++key_index == step.text.size()) {
            ++step_index;
            key_index = 0;
        }
        return;
    }
    // The program wants more than the script holds: the caller hangs up, which ends it.
    script_overrun = true;
    test::caller().carrier_on = false;
}

void read_start_time() {
    pc::Registers r;
    r.ax.set_hi(0x2C);
    pc::intr(0x21, r);
    door.start_hour = r.cx.hi();
    door.start_minute = r.cx.lo();
    door.start_second = r.dx.hi();
}

// The door as start-up leaves it for a caller on an ANSI colour terminal: port open,
// the local window above the status row, the colours the environment report put back.
void remote_caller_started() {
    ansi_reset();
    door.screen_rows = 25;
    rt::window(1, 1, 80, 25);
    rt::clear_screen();
    rt::window(1, 1, 80, 24);
    door.node = 1;
    door.stat_fore = 7;
    door.stat_back = 1;
    door.status_full_redraw = true;
    door.status_enabled = true;
    door.local_color = true;
    local_text_color(7);
    local_text_background(0);
    read_start_time();
    door.user_first = "MARTHA";
    door.user_last = "QUELLING";
    door.minutes_left = 60;
    door.graphics_mode = graphics_ansi_color;
    door.ansi_color = true;
    door.local_mode = false;
    door.com_port = 1;
    door.connect_speed = 2400;
    door_open_port();
    door.cur_fg = 7;
    door.cur_bg = 0;
}

void session() {
    rt::console_start();
    rt::file_mode = 2;
    door_toolkit_init();
    remote_caller_started();
    browse_user_file();
}

// Below the screen file's own lines: a rule across the whole width, whose last character
// lands in column 80, where a BBS terminal moves to the next row at once, so the line after
// it shows one row further down than on a VT; then that line in bright cyan.
const std::string screen_file_tail =
    "\x1b[0;34m" + std::string(80, '\xC4') + "\r\n\x1b[1;36m Changes are stored at once.\r\n";

bool load(test::MemoryFileSystem& fs, const std::string& name, const std::string& appended = "") {
    std::ifstream in(out_dir + "/" + name, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    fs.put(name, bytes.str() + appended);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: session_capture DIR (holding users.dat and kv1.dat)\n";
        return 2;
    }
    out_dir = argv[1];
    test::MemoryFileSystem fs;
    test::start_test_machine({}, &fs, test::caller_on(1));
    if (!load(fs, "users.dat") || !load(fs, "kv1.dat", screen_file_tail)) {
        std::cerr << "session_capture: cannot read users.dat and kv1.dat in " << out_dir << "\n";
        return 2;
    }
    pc::add_idle_hook(feed_next_key);
    rt::exit_proc = nullptr;

    const int code = rt::run_program(session);
    write_checkpoint("end");

    std::string list;
    for (const std::string& name : checkpoints) list += name + "\n";
    if (!write_bytes(out_dir + "/checkpoints", list)) failure = "cannot write " + out_dir + "/checkpoints";

    if (code != 0) failure = "usered ended with exit code " + std::to_string(code);
    if (script_overrun) failure = "usered waited for more keys than the script holds";
    if (step_index < script.size())
        failure = "usered ended before the script did, at step " + std::to_string(step_index + 1);
    if (!failure.empty()) {
        std::cerr << "session_capture: " << failure << "\n";
        return 1;
    }
    return 0;
}
