/*
 * Runs a program from its main procedure to its exit code. halt() throws a signal that unwinds to
 * run_program, which records the code, runs the exit handlers and then reports the end reason. An
 * I/O error takes the same way, after its message is written and its reason set.
 */
#include "runtime/program.h"

#include <new>
#include <string>

#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/host_path.h"

namespace rt {
namespace {

// Local to this file, so no other code can catch it by type; a catch-all elsewhere that did not
// rethrow would stop the program from ending.
struct HaltSignal {
    int code;
};

int ending_code = 0;
bool halt_started = false;

void run_exit_handlers() {
    // The handler is taken out before it is called, so the loop ends unless the handler puts an
    // earlier one back.
    while (ExitProc handler = exit_proc) {
        exit_proc = nullptr;
        try {
            handler();
        } catch (const HaltSignal& h) {
            // If main halted with 103 and a handler halts with 5, the program ends with 5.
            ending_code = h.code;  // a handler that halts ends its own part; the chain goes on
        }
    }
}

}  // namespace

ExitProc exit_proc = nullptr;

void halt(int code) {
    halt_started = true;
    throw HaltSignal{code};
}

bool halting() { return halt_started; }

int exit_code() { return ending_code; }

int run_program(void (*main_procedure)()) {
    // The state outlives a run, so each run starts by clearing what the last one left.
    ending_code = 0;
    halt_started = false;
    reset_end_reason();
    try {
        main_procedure();
    } catch (const HaltSignal& h) {
        ending_code = h.code;
    } catch (const std::bad_alloc&) {
        constexpr int heap_overflow = 203;
        // Writing the message may itself halt; that signal is swallowed so that the code stays 203
        // and the handlers still run.
        try {
            console_write_line("Runtime error 203: heap overflow.");
        } catch (const HaltSignal&) {}
        ending_code = heap_overflow;
        set_end_reason("run-time error 203: heap overflow; the program ran out of memory");
    }
    // Runs after the code is settled, because handlers may ask for it through exit_code().
    run_exit_handlers();
    report_end_reason(std::nullopt);
    return ending_code;
}

// An unlisted code gets a general phrase; io_error puts the number beside it, so the message still
// tells codes apart.
std::string_view io_error_name(int code) {
    switch (code) {
        case 2: return "file not found";
        case 3: return "path not found";
        case 4: return "too many open files";
        case 5: return "file access denied";
        case 6: return "invalid file handle";
        case 12: return "invalid file access code";
        case 15: return "invalid drive number";
        case 16: return "cannot remove current directory";
        case 17: return "cannot rename across drives";
        case 18: return "no more files";
        case 29: return "write fault";
        case 30: return "read fault";
        case 31: return "general failure";
        case 32: return "sharing violation";
        case 33: return "lock violation";
        case 80: return "file exists";
        case 100: return "disk read error";
        case 101: return "disk write error";
        case 102: return "file not assigned";
        case 103: return "file not open";
        case 104: return "file not open for input";
        case 105: return "file not open for output";
        default: return "I/O error";
    }
}

void io_error(int code, std::string_view file) {
    const std::string what = "Runtime error " + std::to_string(code) + ": " + std::string(io_error_name(code));
    console_write_line(what + ".");
    const std::string on = file.empty() ? "" : " (" + host_path_and_cause(file) + ")";
    // The reason has to be set before halt(), which does not return.
    set_end_reason(what + on + "; check the game directory's files, their permissions and the disk");
    halt(code);
}

}  // namespace rt
