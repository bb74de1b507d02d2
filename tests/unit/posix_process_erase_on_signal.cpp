#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "posix/process/erase_on_signal.h"
#include "tests/support/temp_directory.h"

// A temporary file that a fatal signal erases as it ends the program, in a child of its own
// each: the signal's end, and what is left of the file.

namespace {

struct SignalCase {
    const char* name;
    int signal_number;
    bool named;   // the file is the one to erase when the signal comes
    bool erased;  // and the signal ends the child and erases it
};

const SignalCase signal_cases[] = {
    {"SigtermErasesIt", SIGTERM, true, true},
    {"SigintErasesIt", SIGINT, true, true},
    {"NoFileNamedAnyMore", SIGTERM, false, false},
};

class EraseOnSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    test::TempDirectory temp;
    const std::string file = temp.path().string() + "/Temp.Dat";
};

TEST_P(EraseOnSignal, TheSignalEndsTheProgramAsBeforeAndTheFileGoes) {
    const SignalCase& c = GetParam();
    std::ofstream(file) << "half a purge";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(c.signal_number, SIG_DFL);
        posix::erase_on_fatal_signals(file);
        if (!c.named) posix::erase_on_fatal_signals("");
        ::raise(c.signal_number);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal ends the program as its default does";
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(temp.exists("Temp.Dat"), !c.erased);
}

INSTANTIATE_TEST_SUITE_P(Signals, EraseOnSignal, ::testing::ValuesIn(signal_cases),
                         [](const ::testing::TestParamInfo<SignalCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Whoever started the program ignoring SIGINT (a job in the background) keeps it ignored:
// the program goes on, and so does its file.
TEST(EraseOnSignalIgnored, AnIgnoredSignalEndsNothingAndErasesNothing) {
    test::TempDirectory temp;
    const std::string file = temp.path().string() + "/newuser.dat";
    std::ofstream(file) << "half a conversion";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGINT, SIG_IGN);
        posix::erase_on_fatal_signals(file);
        ::raise(SIGINT);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(temp.exists("newuser.dat"));
}

}  // namespace
