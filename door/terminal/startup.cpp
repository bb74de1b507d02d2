#include "door/terminal/startup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/host/multitasker.h"
#include "door/host/video_adapter.h"
#include "door/setup/control_file.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_file.h"
#include "door/setup/handed_line.h"
#include "door/setup/setup_text.h"
#include "door/terminal/environment_report.h"
#include "door/terminal/key_input.h"
#include "door/terminal/local_ansi.h"
#include "door/terminal/output.h"
#include "pc/host.h"
#include "pc/interrupts.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/program.h"
#include "runtime/upper_case.h"
#include "serial/dispatcher.h"

namespace {

// The RIP check listens for at most this many passes of 2 ms, or until the reply is this
// long; a RIP terminal answers well within both.
constexpr int rip_max_passes = 667;
constexpr size_t rip_max_reply = 14;
constexpr std::string_view rip_answer = "RIP";
constexpr int rip_slice_passes = 50;
constexpr uint32_t rip_answer_delay_ms = 222;
constexpr uint32_t rip_pass_delay_ms = 2;
constexpr uint32_t driver_failure_pause_ms = 3000;

// With nothing on the port the passes of 2 ms would find nothing until a byte comes: the
// host sleeps until then, or until the check's time is up, and the passes of that time are
// counted at once, each releasing its time slice as it would have. The next pass looks.
int passes_until_a_byte(uint64_t listening_since_ms, int passes) {
    const uint64_t end_ms = listening_since_ms + uint64_t{rip_max_passes} * rip_pass_delay_ms;
    if (const uint64_t now = pc::clock().monotonic_ms(); now < end_ms)
        pc::idle_wait(static_cast<uint32_t>(end_ms - now));
    const uint64_t passed = (pc::clock().monotonic_ms() - listening_since_ms) / rip_pass_delay_ms;
    const pc::PassesOfLastWait within_the_wait;
    while (passes < rip_max_passes && static_cast<uint64_t>(passes) < passed)
        if (++passes % rip_slice_passes == 0) door_give_slice();
    return passes;
}

// Where the terminal's reply begins in what the check took: at a "RIP" that begins among
// the first rip_max_reply bytes, or at the bytes that came last if they may still become
// one there; otherwise at the first byte. What came before the reply the caller typed ahead.
size_t rip_reply_start(std::string_view came) {
    const size_t found = came.substr(0, rip_max_reply + rip_answer.size() - 1).find(rip_answer);
    if (found != std::string_view::npos) return found;
    for (size_t tail = std::min(came.size(), rip_answer.size() - 1); tail > 0; --tail) {
        const size_t from = came.size() - tail;
        if (from < rip_max_reply && rip_answer.starts_with(came.substr(from))) return from;
    }
    return 0;
}

bool rip_reply_complete(std::string_view came) { return came.size() - rip_reply_start(came) >= rip_max_reply; }

uint16_t current_text_mode() {
    pc::Registers r;
    r.ax.set_hi(0x0F);
    pc::intr(0x10, r);
    return r.ax.lo();
}

void set_text_mode(uint16_t mode) {
    pc::Registers r;
    r.ax.set_hi(0x00);
    r.ax.set_lo(static_cast<uint8_t>(mode));
    pc::intr(0x10, r);
}

void reset_local_screen() {
    rt::window(1, 1, 80, 25);
    rt::clear_screen();
    rt::window(1, 1, 80, door.screen_rows - 1);
}

void read_start_time() {
    pc::Registers r;
    r.ax.set_hi(0x2C);
    pc::intr(0x21, r);
    door.start_hour = r.cx.hi();
    door.start_minute = r.cx.lo();
    door.start_second = r.dx.hi();
}

constexpr int com_ports = 4;

// The host's setting that wires COM port `com_index` + 1.
std::string line_setting(int com_index) { return pc::host_setting(pc::backend::HostSetting::com_line, com_index); }

// The sysop must read why the call ends before the door hands the line back to the BBS.
[[noreturn]] void driver_failed() {
    local_write_line("");
    std::string reason;
    if (door.use_fossil) {
        local_write_line("Fossil was not initialized properly! You should change to INTERNAL");
        local_write_line("communications routines.");
        reason = "the FOSSIL driver did not initialise " + com_name() + "; load one (" +
                 pc::host_setting(pc::backend::HostSetting::fossil_loaded) +
                 "), or take FOSSIL out of the control file for the internal driver";
    } else if (door.use_digi) {
        local_write_line("DigiDriver was not initialized properly!");
        reason = "the Digi driver did not open " + com_name() + "; load one (" +
                 pc::host_setting(pc::backend::HostSetting::digi_loaded) +
                 "), or take DIGI out of the control file for the internal driver";
    } else {
        reason = "the internal serial driver could not open " + com_name() +
                 "; check the port the drop file names and PORT1..PORT4 in the control file";
    }
    pc::delay_ms(driver_failure_pause_ms);
    rt::halt_with_reason(0, reason);
}

// The settings of the wired ports, as a list: "A", "A and C", "A, B and D".
std::string wired_ports(int& count) {
    std::string names;
    count = 0;
    for (int i = com_ports - 1; i >= 0; --i) {
        if (!pc::line_wired(i)) continue;
        const std::string name = line_setting(i);
        names = count == 0 ? name : name + (count == 1 ? " and " : ", ") + names;
        ++count;
    }
    return names;
}

// A port with nothing behind it would open and then find no carrier: the call would end at
// once without a word. The lines are looked at as they stand once the drop file is read,
// since reading it may wire one. Ports past COM4 are the driver's to refuse.
void refuse_unwired_port() {
    if (door.com_port < 1 || door.com_port > com_ports || pc::line_wired(door.com_port - 1)) return;
    const std::string named_by = port_drop_file_name();
    int count = 0;
    const std::string wired = wired_ports(count);
    const std::string what_is_wired = count == 0
                                          ? "no " + line_setting(0) + ".." + line_setting(com_ports - 1) + " is wired"
                                          : "only " + wired + (count == 1 ? " is" : " are") + " wired";
    const std::string reason = (named_by.empty() ? "the control file's COMPORT (or /C)" : named_by) + " names " +
                               com_name() + ", but " + what_is_wired + "; set " + line_setting(door.com_port - 1) +
                               " or correct " + (named_by.empty() ? "COMPORT or /C" : "the drop file");
    fail_setup(reason, reason);
}

// A local call waits at its first key for somebody at the sysop's console; with nobody
// there (a BBS that starts the door on a socket or a pipe as standard I/O, and a drop file
// that says the call is local) it would wait for good. The local logon says so itself.
void refuse_local_call_nobody_answers() {
    const std::string named_by = port_drop_file_name();
    if (named_by.empty() || pc::console_can_type()) return;
    const std::string call = door.com_port == 0 ? "COM0, a local call" : "a local call";
    rt::halt_with_reason(start_refused_exit_code,
                         named_by + " names " + call +
                             ", and nobody can type at the sysop's console: no terminal shows the sysop's screen"
                             "; for a caller on standard I/O the drop file must name the port wired to it (COM1 "
                             "with " +
                             pc::host_setting(pc::backend::HostSetting::com_line_on_standard_io, 0) +
                             "), and a local call needs a terminal that shows the sysop's screen, or a key file "
                             "for its console");
}

void open_port(rt::Text& driver_id) {
    refuse_unwired_port();
    if (door.use_fossil) {
        serial_select_fossil(driver_id);
    } else if (door.use_digi) {
        serial_select_digi(driver_id);
    } else {
        serial_select_internal();
    }
    door_open_port();
    if (!serial_open_ok) driver_failed();
    wait_for_caller();
    // From here on no wait of the machine outlives the caller.
    pc::watch_call(door.com_port - 1, carrier_lost_exit);
}

}  // namespace

void door_startup(std::string_view control_file_name) {
    ansi_reset();
    door.saved_text_mode = current_text_mode();
    rt::Text driver_id;

    door.use_digi = false;
    door.use_fossil = false;
    door.ansi_local = false;
    door.screen_rows = 25;
    door.idle_counter = 0;
    door.help_line_shown = false;
    door.in_chat = false;

    reset_local_screen();

    door.node = 1;
    door.stat_fore = 7;
    door.stat_back = 1;
    door.rip_request = 0;
    door.com_port = 0;
    door.answer_queue = "";
    door.port_open = false;

    door.saved_exit_proc = rt::exit_proc;
    rt::exit_proc = door_exit_handler;

    door.status_full_redraw = true;

    serial_default_ports(door.port_base, door.port_irq);

    read_control_file(control_file_name);

    door.screen_rows = 25;
    rt::direct_video = !door.bios_video;
    reset_local_screen();
    local_text_color(7);
    local_text_background(0);

    read_start_time();

    read_drop_file();
    wire_handed_line();

    serial_install_ports(door.port_base, door.port_irq);
    if (door.local_mode) {
        pc::begin_local_call();
        refuse_local_call_nobody_answers();
    } else {
        open_port(driver_id);
    }

    if (door.rip_request == 4 && door.local_mode) door.graphics_mode = graphics_rip;
    if (door.graphics_mode != graphics_rip && rip_detect()) door.graphics_mode = graphics_rip;

    dv_probe();

    door.cur_fg = 7;
    door.cur_bg = 0;
    if (door.graphics_mode == graphics_ansi_color) {
        door_set_fg(door.stat_fore);
        door_set_bg(door.stat_back);
    }

    door.time_adjust = 0;
    door.user_first = rt::upper_case(door.user_first);
    door.user_last = rt::upper_case(door.user_last);

    if (!door.keep_network_idle && multitasker_kind == multitasker_dos5_network) multitasker_kind = multitasker_dos5;

    show_environment(driver_id.view());
}

bool rip_detect() {
    if (door.local_mode) return false;
    // Black on black, so that the terminal's answer does not show.
    door_send_remote("\x1b[0;30m\r\n");
    local_write_line("");
    local_write_line("Checking for RIP");
    door_send_remote("\x1b[!");
    pc::delay_ms(rip_answer_delay_ms);

    std::string came;
    int passes = 0;
    door.last_key_remote = false;
    const uint64_t listening_since_ms = pc::clock().monotonic_ms();
    do {
        ++passes;
        if (!serial_carrier()) carrier_lost_exit();
        bool answered = false;
        if (serial_char_ready()) {
            const uint8_t ch = serial_receive();
            door.last_key_remote = true;
            if (ch != 0) {
                came += static_cast<char>(ch);
                answered = true;
            }
        }
        if (!answered && passes % rip_slice_passes == 0) door_give_slice();
        if (passes < rip_max_passes && !rip_reply_complete(came) && !serial_char_ready())
            passes = passes_until_a_byte(listening_since_ms, passes);
        else
            pc::delay_ms(rip_pass_delay_ms);
    } while (passes < rip_max_passes && !rip_reply_complete(came));

    // Keys the caller typed stay for the door; a RIP answer is no key.
    const size_t reply_start = rip_reply_start(came);
    const bool rip = came.substr(reply_start).starts_with(rip_answer);
    keep_typed_keys(rip ? std::string_view(came).substr(0, reply_start) : std::string_view(came));
    if (rip) {
        local_write_line("Rip Detected");
        // The byte that closes the answer must not reach the application as a key.
        if (serial_char_ready()) serial_receive();
    }
    door_write_line("");
    return rip;
}

void door_exit_handler() {
    rt::report_end_reason(door.node);
    // The drain below knows when to stop by itself; the message of a lost carrier has been
    // given, or the call ended another way.
    pc::stop_watching_call();
    if (!door.local_mode) {
        if (door.port_open) serial_drain();
        if (!door.fossil_preset) serial_close(door.com_port);
        door.port_open = false;
    }
    if (current_text_mode() != door.saved_text_mode) set_text_mode(door.saved_text_mode);
    cursor_show();
    rt::exit_proc = door.saved_exit_proc;
}
