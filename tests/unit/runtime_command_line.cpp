/*
 * Sets the runtime's command line and checks the count and texts it gives back, with the program
 * name at index 0 and empty text for an index out of range. The command line is shared state that
 * outlives a test, so the fixture empties it after each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace {

class CommandLine : public ::testing::Test {
protected:
    void TearDown() override { rt::set_command_line({}); }
};

TEST_F(CommandLine, ArgumentsCountFromOneAndTheProgramNameIsZero) {
    // The empty fourth string still counts, so param_str(3) and param_str(4) read alike and only
    // the count tells them apart.
    rt::set_command_line({"MAINT.EXE", "/D30", "/d10", ""});
    EXPECT_EQ(rt::param_count(), 3);
    EXPECT_EQ(rt::param_str(0).view(), "MAINT.EXE");
    EXPECT_EQ(rt::param_str(1).view(), "/D30");
    EXPECT_EQ(rt::param_str(2).view(), "/d10") << "as typed, no case change";
    EXPECT_EQ(rt::param_str(3).view(), "");
    EXPECT_EQ(rt::param_str(4).view(), "") << "past the last";
    EXPECT_EQ(rt::param_str(-1).view(), "");
}

TEST_F(CommandLine, NoCommandLineHasNoArguments) {
    rt::set_command_line({});
    EXPECT_EQ(rt::param_count(), 0);
    EXPECT_EQ(rt::param_str(0).view(), "");
    rt::set_command_line({"CONVERT.EXE"});
    EXPECT_EQ(rt::param_count(), 0);
    EXPECT_EQ(rt::param_str(1).view(), "");
}

TEST_F(CommandLine, AnArgumentIsCutAt255Characters) {
    rt::set_command_line({"MAINT.EXE", std::string(300, 'x')});
    EXPECT_EQ(rt::param_str(1).view(), std::string(255, 'x'));
}

}  // namespace
