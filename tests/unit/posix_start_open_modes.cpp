/*
 * Checks posix::open_modes_warning against a table of file and directory modes, comparing the
 * whole sentence it returns. Each row becomes a named test that builds a game directory with a
 * users.dat in a temporary directory, sets both modes and asks for the warning. A row with neither
 * flag set expects an empty string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "posix/start/open_modes.h"
#include "tests/support/temp_directory.h"

// The start's warning of a user file that users outside its owner and group may change:
// the file writable by others, or its directory writable by others without the sticky bit.

namespace {

struct ModesCase {
    // Ends the gtest name, so it must be unique and made of letters and digits.
    const char* name;
    mode_t file, directory;
    bool file_open, directory_open;  // what the warning names
};

// The flags follow the write bit for others: 0664 lacks it, 0602 has it. On a directory the sticky
// bit cancels it, so 01777 expects nothing where 0777 is named.
const ModesCase modes_cases[] = {
    {"TheGuidesModes", 0660, 02770, false, false},
    {"ReadableByAll", 0644, 0755, false, false},
    {"GroupWritable", 0664, 0775, false, false},
    {"TheFileWritableByAll", 0666, 0750, true, false},
    {"TheFileWritableByOthersOnly", 0602, 0750, true, false},
    {"TheDirectoryWritableByAll", 0660, 0777, false, true},
    {"AStickyDirectoryWritableByAll", 0660, 01777, false, false},
    {"Both", 0666, 0777, true, true},
};

class OpenModes : public ::testing::TestWithParam<ModesCase> {
protected:
    // Declared first because the paths below are initialised from it.
    test::TempDirectory temp;
    const std::string game = temp.path().string() + "/game";
    const std::string users = game + "/users.dat";
};

TEST_P(OpenModes, AreNamedWithTheModesToGive) {
    const ModesCase& c = GetParam();
    ASSERT_EQ(::mkdir(game.c_str(), 0700), 0);
    std::ofstream(users) << "players";
    // Set by chmod, since the umask cuts modes given at creation: under 022, 0666 would end up
    // 0644.
    ASSERT_EQ(::chmod(users.c_str(), c.file), 0);
    ASSERT_EQ(::chmod(game.c_str(), c.directory), 0);
    // Taken before the directory goes back to 0700, which would hide an open one.
    const std::string warning = posix::open_modes_warning(users);
    ::chmod(game.c_str(), 0700);
    if (!c.file_open && !c.directory_open) {
        EXPECT_EQ(warning, "");
        return;
    }
    // "%04o" keeps the leading zero, so 0666 reads "0666" and 02770 reads "2770".
    char file_mode[8], directory_mode[8];
    std::snprintf(file_mode, sizeof file_mode, "%04o", unsigned{c.file});
    std::snprintf(directory_mode, sizeof directory_mode, "%04o", unsigned{c.directory});
    std::string open;
    if (c.file_open) open = users + " (mode " + file_mode + ")";
    if (c.directory_open)
        open +=
            (open.empty() ? "" : " and ") + ("its directory " + game + " (mode " + directory_mode + ", not sticky)");
    EXPECT_EQ(warning, "users outside the owner and group may write " + open +
                           ", so anyone on the system can change or replace the players; give the file mode 0660 "
                           "and its directory 2770 or 0750, with the BBS's group");
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenModes, ::testing::ValuesIn(modes_cases),
                         [](const ::testing::TestParamInfo<ModesCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// No file, nothing to warn of, whatever its directory.
TEST(OpenModesOfNoFile, SayNothing) {
    test::TempDirectory temp;
    // With a file present this mode would bring a warning, so the empty answer comes from the
    // file's absence.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
    EXPECT_EQ(posix::open_modes_warning(temp.path().string() + "/users.dat"), "");
    ::chmod(temp.path().c_str(), 0700);
}

}  // namespace
