#pragma once
#include <cstdint>

namespace pc::backend {

enum class Multitasker { none, desqview, windows, os2, windows_nt };
enum class VideoAdapter { vga_color, vga_mono, cga, mda };

// Which DOS, multitasker, SHARE and video adapter the machine shows the programs.
struct MachineConfig {
    uint8_t dos_major = 6;
    uint8_t dos_minor = 22;
    Multitasker multitasker = Multitasker::none;
    uint16_t desqview_version = 0x0228;  // BX of the DESQview presence answer
    uint8_t windows_mode = 3;            // AL of int 2Fh AX=1600h under Windows
    uint8_t os2_major = 20;              // DOS major version OS/2 reports (10 or 20)
    bool share_installed = true;
    VideoAdapter video = VideoAdapter::vga_color;
    uint8_t font_height = 16;            // scan lines per character on an EGA/VGA
};

}  // namespace pc::backend
