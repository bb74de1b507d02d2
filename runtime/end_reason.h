#pragma once
#include <optional>
#include <string_view>

namespace rt {

// Why the program ends, for every end nobody chose (a setup error, a driver or line that
// cannot be had, an I/O error, a lost carrier, the time limit, an eject): what happened
// and, after "; ", what to do about it. The first reason given in a run stands, since what
// follows from it is not the cause.
void set_end_reason(std::string_view reason);
// The reason, then halt(code).
[[noreturn]] void halt_with_reason(int code, std::string_view reason);

// Hands the reason given, if any, to the machine's failure log as one line (time, node when
// the program knows it, program, reason); at most one line a run. The door's exit handler
// says it with the node; run_program says what is left without one.
void report_end_reason(std::optional<int> node);

// run_program's start: no reason given, none said.
void reset_end_reason();

}  // namespace rt
