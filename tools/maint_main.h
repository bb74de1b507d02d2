#pragma once
#include <cstdint>

// maint: removes from the user file every player who has not called for more than a
// number of days, 60 unless the command line's /D says otherwise, and names each one on
// the console.

// The first argument that, upper-cased, is /D followed by a decimal integer of 16 bits (a
// sign allowed) gives the limit; any other argument, and a /D whose number does not fit,
// is passed over.
int16_t scan_day_limit();

// The approximate day count of a date: months of 31 days, years of 365.
int32_t day_number(uint16_t month, uint16_t day, uint16_t year);

void maint_main();

// The whole run of maint once the machine is up: the run-time's start, then maint_main.
void maint_program();
