#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "runtime/counted_string.h"

// The door toolkit's one record of everything it knows about the run.

enum DropFileKind : uint8_t {
    drop_maintenance = 0,
    drop_local = 1,
    drop_none = 2,
    drop_quick = 3,
    drop_pcb12 = 4,
    drop_wwiv = 5,
    drop_pcb15 = 6,
    drop_rbbs = 7,
    drop_phoenix = 8,
    drop_dorinfo1 = 9,
    drop_pcb14 = 10,
    drop_doorsys = 11,
    drop_spitfire = 12,
    drop_2am = 13,
    drop_tribbs = 14,
    drop_door32 = 15,
};

// How DOOR32.SYS hands the caller's connection over.
enum CommType : uint8_t {
    comm_local = 0,
    comm_serial = 1,
    comm_telnet = 2,
};

// A handle line that is no descriptor's number.
constexpr int32_t no_comm_handle = -1;

enum GraphicsMode : uint8_t {
    graphics_unset = 0,
    graphics_plain = 1,
    graphics_ansi_mono = 2,
    graphics_ansi_color = 3,
    graphics_rip = 5,
};

struct DoorState {
    // Caller and BBS
    rt::CountedString<30> user_first;
    rt::CountedString<30> user_last;
    rt::CountedString<30> sysop_first;
    rt::CountedString<30> sysop_last;
    rt::CountedString<70> bbs_name;
    rt::CountedString<255> pause_code;
    uint16_t security_level = 0;
    int16_t minutes_left = 0;
    uint16_t max_minutes = 0;
    int32_t connect_speed = 0;
    uint8_t graphics_mode = graphics_unset;
    bool ansi_color = false;
    bool local_mode = false;
    uint8_t node = 0;
    uint8_t drop_kind = drop_maintenance;
    rt::CountedString<255> drop_path;
    bool color_code_one = false;

    // Port and driver
    uint8_t com_port = 0;
    int32_t locked_speed = 0;
    bool use_fossil = false;
    bool use_digi = false;
    bool fossil_preset = false;
    std::array<uint16_t, 4> port_base{};
    std::array<uint8_t, 4> port_irq{};
    bool port_open = false;
    // The caller's connection as DOOR32.SYS names it: how it is handed over, and the
    // descriptor the door was started with (no_comm_handle when the file names none).
    uint8_t comm_type = comm_local;
    int32_t comm_handle = 0;

    // Display and behaviour
    bool local_color = false;
    uint8_t stat_fore = 0;
    uint8_t stat_back = 0;
    bool status_enabled = false;
    bool local_screen_off = false;
    uint8_t rip_request = 0;
    bool keep_network_idle = false;
    bool bios_video = false;

    // Control-file extension
    void (*keyword_handler)() = nullptr;
    rt::CountedString<80> extra_keyword;
    rt::CountedString<80> extra_value;
    rt::CountedString<80> extra_rest;

    // Terminal output
    rt::CountedString<255> program_title;
    bool ansi_local = false;
    uint8_t cur_fg = 0;
    uint8_t cur_bg = 0;
    int16_t local_fg = 0;
    int16_t local_bg = 0;
    uint8_t screen_rows = 0;

    // Key input
    bool last_key_remote = false;
    int16_t idle_counter = 0;
    int16_t time_adjust = 0;
    // What the caller typed that the RIP check took from the port (a few bytes at most).
    rt::CountedString<255> typed_ahead;

    // Line input
    rt::CountedString<255> answer_queue;

    // Status line
    uint16_t start_hour = 0, start_minute = 0, start_second = 0;
    bool help_line_shown = false;
    bool status_full_redraw = false;
    int16_t status_last_second = 0;

    // Chat
    bool in_chat = false;

    // Local ANSI interpreter
    bool esc_pending = false;
    bool esc_just_seen = false;
    rt::CountedString<255> esc_buffer;
    bool sgr_bold = false;
    bool sgr_blink = false;
    int16_t sgr_last_fg = 0;
    int16_t saved_col = 0, saved_row = 0;

    // Start-up and shutdown
    uint16_t saved_text_mode = 0;
    void (*saved_exit_proc)() = nullptr;
};

extern DoorState door;

// Program start: every field 0, false or empty, the program title its initial text.
void door_state_reset();

// The caller's port as the sysop reads it: "COM1".
std::string com_name();
