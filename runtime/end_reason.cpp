/*
 * Holds one run's failure reason: the first non-empty text stands until reset_end_reason, and the
 * first report that finds one marks it as said.
 */
#include "runtime/end_reason.h"

#include <string>

#include "pc/host.h"
#include "runtime/command_line.h"
#include "runtime/program.h"

namespace rt {
namespace {

std::string pending;
bool reported = false;

}  // namespace

void set_end_reason(std::string_view reason) {
    if (pending.empty()) pending = reason;
}

void halt_with_reason(int code, std::string_view reason) {
    set_end_reason(reason);
    halt(code);
}

void report_end_reason(std::optional<int> node) {
    if (pending.empty() || reported) return;
    // Set before the log is fetched, so without a log later calls do nothing either.
    reported = true;
    if (pc::backend::FailureLog* log = pc::failure_log())
        log->write_line(pc::backend::failure_line(pc::clock().now(), node, param_str(0).view(), pending));
}

void reset_end_reason() {
    pending.clear();
    reported = false;
}

}  // namespace rt
