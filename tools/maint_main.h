#pragma once
#include <cstdint>
#include <optional>
#include <string>

// maint: removes from the user file every player who has not called for more than a
// number of days, 60 unless the command line's /D says otherwise, and names each one on
// the console.

// The first argument that, upper-cased, is /D followed by a decimal integer of 16 bits (a
// sign allowed) gives the limit; any other argument, and a /D whose number does not fit,
// is passed over. Without arguments the limit is 60; none when there are arguments and no
// valid /D among them, since a purge must never run on days the sysop did not give.
std::optional<int16_t> scan_day_limit();

// Why a command line without a valid /D is refused, naming its arguments.
std::string day_limit_refusal();

// The approximate day count of a date: months of 31 days, years of 365.
int32_t day_number(uint16_t month, uint16_t day, uint16_t year);

void maint_main();

// The whole run of maint once the machine is up: the run-time's start, then maint_main.
// A command line without a valid /D ends it with exit code 64 before anything is touched.
void maint_program();

// The players a purge with the command line's days would remove, and the counts, in the
// run's account; nothing is changed and nothing drawn.
void maint_dry_run_program();
