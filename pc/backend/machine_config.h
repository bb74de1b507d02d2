#pragma once
#include <cstdint>
#include <string>

namespace pc::backend {

enum class Multitasker { none, desqview, windows, os2, windows_nt };
enum class VideoAdapter { vga_color, vga_mono, cga, mda };

// Which DOS, multitasker, SHARE, video adapter and resident serial driver the machine shows
// the programs. Only one resident driver can own int 14h: with both loaded, the FOSSIL does,
// as the one loaded last would.
struct MachineConfig {
    uint8_t dos_major = 6;
    uint8_t dos_minor = 22;
    Multitasker multitasker = Multitasker::none;
    uint16_t desqview_version = 0x0228;  // BX of the DESQview presence answer
    uint8_t windows_mode = 3;            // AL of int 2Fh AX=1600h under Windows
    uint8_t os2_major = 20;              // DOS major version OS/2 reports (10 or 20)
    bool share_installed = true;
    // How long a program waits for a file that another program holds, as the file-sharing
    // module retries before it reports a sharing violation.
    uint32_t lock_wait_ms = 60000;
    VideoAdapter video = VideoAdapter::vga_color;
    uint8_t font_height = 16;  // scan lines per character on an EGA/VGA

    // A resident FOSSIL on int 14h; one whose identification contains "BNU" (any case)
    // also takes the extended speeds marked by BX = CX = 69DCh.
    bool fossil_loaded = false;
    std::string fossil_id = "Kavro resident FOSSIL driver";

    // A resident Digi driver on int 14h. A driver that does not know the version or model
    // query answers it with AH = FFh.
    bool digi_loaded = false;
    std::string digi_name = "DIGIDRV";
    bool digi_knows_version = true;
    uint16_t digi_version = 5;  // BX of the version query
    uint16_t digi_release = 2;  // AX of the version query (a high byte of FFh reads as "unknown")
    bool digi_knows_model = true;
    uint8_t digi_model = 3;  // the board model code
};

}  // namespace pc::backend
