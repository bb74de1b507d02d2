#pragma once
#include <string>
#include <string_view>

#include "pc/backend/run_record.h"

namespace posix {

// A batch run's account on standard output, where a log of the run or a timer's journal
// keeps it: plain UTF-8 lines, the PC's control bytes shown as "." so that nothing in a user
// file can steer the terminal that reads it. The lines go out in blocks as the run goes,
// so that a file of any size costs the same memory; while the sysop's screen is drawn on
// the terminal that standard output is, they wait for the program's end, and then stay on
// that terminal to be read.
class HostRunRecord final : public pc::backend::RunRecord {
public:
    explicit HostRunRecord(int standard_output = 1) : output_fd(standard_output) {}

    void write_line(std::string_view line) override;

    // Standard output is the terminal the sysop's screen is drawn on.
    void hold() { holding = true; }
    // Writes what is left; a failure to write is said once on standard error.
    void finish();

private:
    void flush();

    int output_fd;
    bool holding = false;
    bool broken = false;
    std::string pending;
};

}  // namespace posix
