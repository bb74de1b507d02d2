/*
 * Answers the calls by which a program learns the date, the time and the system it runs under, and
 * those by which it yields the processor. The handlers read the installed configuration or clock
 * at each call and answer in the caller's registers; functions they do not know leave the
 * registers untouched. Yielding goes through give_turn, which may run interrupt handlers and the
 * lost-call callback before it returns.
 */
#include "pc/dos.h"

#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "pc/interrupts.h"

namespace pc {
namespace {

using backend::Multitasker;

Multitasker multitasker() { return config().multitasker; }

// The multitasker overrides the configured version: OS/2 gives its own major and NT gives 5, both
// with minor 0. The major goes in AL and the minor in AH, so the default 6.22 returns AX = 1606h.
void dos_version(Registers& r) {
    uint8_t major = config().dos_major, minor = config().dos_minor;
    if (multitasker() == Multitasker::os2) {
        major = config().os2_major;
        minor = 0;
    } else if (multitasker() == Multitasker::windows_nt) {
        major = 5;
        minor = 0;
    }
    r.ax.set_lo(major);
    r.ax.set_hi(minor);
    r.bx.w = 0xFF00;  // OEM: Microsoft, no serial number
    r.cx.w = 0;
}

// NT is tested first, so its answer does not depend on the configured major version.
void true_version(Registers& r) {
    if (multitasker() == Multitasker::windows_nt) {
        r.bx.w = 0x3205;  // NT's DOS box reports 5.50
        r.dx.w = 0;
        return;
    }
    if (config().dos_major < 5 || multitasker() == Multitasker::os2) {
        r.ax.set_lo(0xFF);  // function unknown before DOS 5
        return;
    }
    r.bx.set_lo(config().dos_major);
    r.bx.set_hi(config().dos_minor);
    r.dx.w = 0x1000;  // revision 0, DOS in the HMA
}

void dos_services(Registers& r) {
    switch (r.ax.hi()) {
        case 0x2A: {  // get date
            const backend::DateTime t = clock().now();
            r.cx.w = t.year;
            r.dx.set_hi(t.month);
            r.dx.set_lo(t.day);
            r.ax.set_lo(t.day_of_week);
            break;
        }
        case 0x2B:  // set date; DESQview answers its probe through it
            // Read as a date, the probe's CX would be the year 17477, beyond any that DOS accepts,
            // so no valid set-date call matches it.
            if (multitasker() == Multitasker::desqview && r.cx.w == 0x4445 && r.dx.w == 0x5351) {
                r.ax.set_lo(0);
                r.bx.w = config().desqview_version;
            } else {
                r.ax.set_lo(0xFF);  // the host's date is not the program's to set
            }
            break;
        case 0x2C: {  // get time
            const backend::DateTime t = clock().now();
            r.cx.set_hi(t.hour);
            r.cx.set_lo(t.minute);
            r.dx.set_hi(t.second);
            r.dx.set_lo(t.hundredths);
            break;
        }
        case 0x30: dos_version(r); break;
        case 0x33:
            if (r.ax.lo() == 0x06) true_version(r);
            break;
        default: break;
    }
}

void dos_idle(Registers&) { give_turn(); }

void multiplex(Registers& r) {
    switch (r.ax.w) {
        case 0x1000:  // SHARE installation check
            // AX came in as 1000h, so without SHARE AL stays 0, which means not installed.
            if (config().share_installed) r.ax.set_lo(0xFF);
            break;
        case 0x1600:  // Windows enhanced-mode installation check
            if (multitasker() == Multitasker::windows) {
                r.ax.set_lo(config().windows_mode);
                r.ax.set_hi(0x0A);
            }
            break;
        case 0x1680:  // release the rest of the time slice
            // AL arrives as 80h; 0 tells the program that the release is supported.
            r.ax.set_lo(0);
            give_turn();
            break;
        default: break;
    }
}

void system_services(Registers& r) {
    constexpr uint16_t desqview_pause = 0x1000;
    if (multitasker() == Multitasker::desqview && r.ax.w == desqview_pause) give_turn();
}

}  // namespace

void install_dos_services() {
    set_vector(0x21, dos_services);
    set_vector(0x28, dos_idle);
    set_vector(0x2F, multiplex);
    set_vector(0x15, system_services);
}

}  // namespace pc
