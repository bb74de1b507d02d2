/*
 * Finds out through software interrupts which multitasker the program runs under, and gives up
 * idle time in the way that host understands. detect_multitasker stores its finding in
 * multitasker_kind, and door_give_slice switches on it. The DESQview branch also depends on
 * dv_present, which dv_probe sets, so a successful dv_probe has to come before slices are given
 * there.
 */
#include "door/host/multitasker.h"

#include "pc/interrupts.h"

uint8_t multitasker_kind = multitasker_none;
bool dv_present = false;

namespace {

constexpr uint8_t dos_interrupt = 0x21;
constexpr uint8_t dos_idle_interrupt = 0x28;
constexpr uint8_t multiplex_interrupt = 0x2F;
constexpr uint8_t system_interrupt = 0x15;
constexpr uint16_t release_time_slice = 0x1680;

// The DESQview presence check rides on DOS "set date" with an impossible date in CX/DX;
// DOS itself refuses it with AL = FFh.
pc::Registers desqview_probe() {
    pc::Registers r;
    r.ax.w = 0x2B01;
    r.cx.w = 0x4445;
    r.dx.w = 0x5351;
    pc::intr(dos_interrupt, r);
    return r;
}

// AL of 00h, 01h, 80h or FFh counts as no enhanced mode; another value, such as 04h, counts as
// Windows.
bool windows_enhanced_mode() {
    pc::Registers r;
    r.ax.w = 0x1600;
    pc::intr(multiplex_interrupt, r);
    const uint8_t al = r.ax.lo();
    return al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
}

void release_slice() {
    pc::Registers r;
    r.ax.w = release_time_slice;
    pc::intr(multiplex_interrupt, r);
}

void dos_idle() {
    pc::Registers r;
    pc::intr(dos_idle_interrupt, r);
}

}  // namespace

void host_reset() {
    multitasker_kind = multitasker_none;
    dv_present = false;
}

void detect_multitasker() {
    multitasker_kind = multitasker_none;

    pc::Registers version;
    version.ax.w = 0x3000;
    pc::intr(dos_interrupt, version);
    const uint8_t major = version.ax.lo();
    // DOS sessions of OS/2 report major version 10 or 20. The && chains below then skip the other
    // probes, so at most one host is found.
    const bool os2 = major == 10 || major == 20;

    const bool desqview = !os2 && desqview_probe().ax.lo() != 0xFF;
    const bool windows = !os2 && !desqview && windows_enhanced_mode();

    bool windows_nt = false;
    uint8_t true_major = 0;
    if (!os2 && !desqview && !windows && major >= 5 && major <= 9) {
        pc::Registers r;
        r.ax.w = 0x3306;
        pc::intr(dos_interrupt, r);
        // The true version comes back with the major number in BL and the minor in BH: 3205h is 5
        // and 32h = 50, the 5.50 that Windows NT reports.
        windows_nt = r.bx.w == 0x3205;
        true_major = r.bx.lo();
    }

    if (desqview)
        multitasker_kind = multitasker_desqview;
    else if (windows)
        multitasker_kind = multitasker_windows;
    else if (os2)
        multitasker_kind = multitasker_os2;
    else if (windows_nt)
        multitasker_kind = multitasker_windows_nt;
    else if (true_major >= 5)
        multitasker_kind = multitasker_dos5_network;
}

// Returns BX from the probe, or 0 when DESQview is absent. A failed probe leaves dv_present as it
// was; host_reset clears it.
uint16_t dv_probe() {
    const pc::Registers r = desqview_probe();
    if (r.ax.lo() == 0xFF) return 0;
    dv_present = true;
    return r.bx.w;
}

void dv_api_call(uint16_t function) {
    // DESQview's interface is entered on its own stack: switch to it, call, switch back.
    pc::Registers r;
    r.ax.w = 0x101A;
    pc::intr(system_interrupt, r);
    r.ax.w = function;
    pc::intr(system_interrupt, r);
    r.ax.w = 0x1025;
    pc::intr(system_interrupt, r);
}

void dv_pause() {
    if (dv_present) dv_api_call(0x1000);
}

void door_give_slice() {
    switch (multitasker_kind) {
        case multitasker_desqview: dv_pause(); break;
        case multitasker_windows:
        case multitasker_windows_nt:
        case multitasker_dos5_network: release_slice(); break;
        case multitasker_os2:
            // An OS/2 session gets both calls, the time-slice release and the DOS idle interrupt.
            release_slice();
            dos_idle();
            break;
        default: dos_idle(); break;
    }
}
