#include "door/terminal/startup.h"

#include "door/host/environment_report.h"
#include "door/host/multitasker.h"
#include "door/host/video_adapter.h"
#include "door/setup/control_file.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_file.h"
#include "door/setup/setup_text.h"
#include "door/terminal/local_ansi.h"
#include "door/terminal/output.h"
#include "runtime/upper_case.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "serial/dispatcher.h"

namespace {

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

}  // namespace

void door_startup(std::string_view control_file_name) {
    ansi_reset();
    door.saved_text_mode = current_text_mode();
    const rt::Text driver_id;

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

    read_control_file(control_file_name);

    door.screen_rows = 25;
    rt::direct_video = !door.bios_video;
    reset_local_screen();
    local_text_color(7);
    local_text_background(0);

    read_start_time();

    read_drop_file();

    // The caller of a BBS sits behind a serial line, which this door does not drive yet.
    if (!door.local_mode) fail_setup("This door cannot serve a caller on a serial line yet.");

    if (door.rip_request == 4 && door.local_mode) door.graphics_mode = graphics_rip;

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

void door_exit_handler() {
    if (!door.local_mode) {
        if (door.port_open) serial_drain();
        if (!door.fossil_preset) serial_close(door.com_port);
        door.port_open = false;
    }
    if (current_text_mode() != door.saved_text_mode) set_text_mode(door.saved_text_mode);
    cursor_show();
    rt::exit_proc = door.saved_exit_proc;
}
