/*
 * Declares the kinds of multitasker and the calls that detect and yield to one; run
 * detect_multitasker, and dv_probe for DESQview, before door_give_slice.
 */
#pragma once
#include <cstdint>

enum MultitaskerKind : uint8_t {
    multitasker_none = 0,
    multitasker_desqview = 1,
    multitasker_windows = 2,
    multitasker_os2 = 3,
    multitasker_windows_nt = 4,
    multitasker_dos5_network = 5,
    multitasker_dos5 = 6,
};

extern uint8_t multitasker_kind;
extern bool dv_present;

// Program start: no multitasker known, DESQview not yet probed.
void host_reset();

void detect_multitasker();
uint16_t dv_probe();
void dv_api_call(uint16_t function);
void dv_pause();
void door_give_slice();
