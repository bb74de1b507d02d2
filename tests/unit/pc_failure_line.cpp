#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pc/backend/failure_log.h"

// The one form of a failure log line.

namespace {

struct LineCase {
    const char* name;
    pc::backend::DateTime time;
    std::optional<int> node;
    std::string program;
    std::string line;
};

class FailureLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(FailureLine, HasTimeNodeProgramAndReason) {
    const LineCase& c = GetParam();
    EXPECT_EQ(pc::backend::failure_line(c.time, c.node, c.program, "what; to do"), c.line);
}

const LineCase lines[] = {
    {"WithANode", {2026, 12, 25, 5, 3, 40, 12, 99}, 2, "usered", "2026-12-25 03:40:12 node 2 usered: what; to do"},
    {"WithoutANode", {1995, 7, 4, 2, 0, 0, 0, 0}, std::nullopt, "maint", "1995-07-04 00:00:00 maint: what; to do"},
    {"NodeZero", {2001, 1, 9, 2, 23, 59, 59, 0}, 0, "usered", "2001-01-09 23:59:59 node 0 usered: what; to do"},
    {"ProgramStartedByItsPath",
     {2026, 1, 2, 5, 3, 4, 5, 0},
     255,
     "/opt/bbs/doors/usered",
     "2026-01-02 03:04:05 node 255 usered: what; to do"},
    {"ProgramStartedByADosPath",
     {2026, 1, 2, 5, 3, 4, 5, 0},
     std::nullopt,
     "C:\\KAVRO\\CONVERT.EXE",
     "2026-01-02 03:04:05 CONVERT.EXE: what; to do"},
};

INSTANTIATE_TEST_SUITE_P(Lines, FailureLine, ::testing::ValuesIn(lines),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
