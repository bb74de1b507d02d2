#pragma once
#include <string>
#include <string_view>

#include "pc/backend/run_record.h"

namespace posix {

// A batch run's account on standard output, where a log of the run or a timer's journal
// keeps it: plain UTF-8 lines, the PC's control bytes shown as "." so that nothing in a user
// file can steer the terminal that reads it. The lines go out when the program ends, after
// the sysop's screen has given the terminal back, so that they stay on it to be read.
class HostRunRecord final : public pc::backend::RunRecord {
public:
    explicit HostRunRecord(int standard_output = 1) : output_fd(standard_output) {}

    void write_line(std::string_view line) override;

    // Writes what the run said; a failure to is said once on standard error.
    void finish();

private:
    int output_fd;
    std::string held;
};

}  // namespace posix
