/*
 * Checks how a file name, as the program gives it, becomes the host path a message shows, followed
 * by the cause when the host cannot use it. Each row sets a command line and a few files, then
 * asks for the path with its cause and for the path alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "runtime/host_path.h"
#include "tests/support/case_names.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

// The files the messages name, as the host has them: what exists in its own case, what is
// missing as the sysop typed it on the command line (which the door upper-cases), and why
// the host cannot use it.

namespace {

struct PathCase {
    const char* what;
    std::vector<std::string> command_line;
    std::vector<std::string> files;  // put in the memory file system, as spelt
    std::string name;                // as the program gives it
    std::string shown;               // host_path_and_cause
};

// Each component is settled by itself. For NODES\NODE9\DOOR.SYS with /Pnodes\node9 typed, Nodes
// takes its case from the disk, node9 from the command line, and DOOR.SYS, found in neither, stays
// as the program wrote it.
const PathCase path_cases[] = {
    {"a file in its own case",
     {"usered"},
     {"Nodes\\Node1\\DOOR.SYS"},
     "NODES\\NODE1\\DOOR.SYS",
     "/srv/kavro/Nodes/Node1/DOOR.SYS"},
    {"a missing file keeps the program's spelling", {"usered"}, {}, "kv1.dat", "/srv/kavro/kv1.dat: missing"},
    {"a missing directory typed with /P",
     {"usered", "/N9", "/Pnodes\\node9"},
     {"Nodes\\Node1\\DOOR.SYS"},
     "NODES\\NODE9\\DOOR.SYS",
     "/srv/kavro/Nodes/node9/DOOR.SYS: no directory node9 in /srv/kavro/Nodes"},
    {"a typed drop path that ends in its separator",
     {"usered", "/PNodes/Node9/"},
     {},
     "NODES/NODE9/DOOR.SYS",
     "/srv/kavro/Nodes/Node9/DOOR.SYS: no directory Nodes in /srv/kavro"},
    {"a missing file in a typed directory that exists",
     {"usered", "/Pnodes\\node1"},
     {"Nodes\\Node1\\CHAIN.TXT"},
     "NODES\\NODE1\\DOOR.SYS",
     "/srv/kavro/Nodes/Node1/DOOR.SYS: missing"},
    {"of two arguments the one that gives more",
     {"usered", "/Pbbs", "/Pbbs\\node2"},
     {},
     "BBS\\NODE2\\DOOR.SYS",
     "/srv/kavro/bbs/node2/DOOR.SYS: no directory bbs in /srv/kavro"},
    {"an argument that ends inside a component gives nothing",
     {"usered", "/Mab"},
     {},
     "ABC\\X.DAT",
     "/srv/kavro/ABC/X.DAT: no directory ABC in /srv/kavro"},
    {"a name the command line did not give", {"usered", "/Pnode9"}, {}, "KV1.DAT", "/srv/kavro/KV1.DAT: missing"},
    {"a file where a directory should be",
     {"usered", "/Pusers.dat"},
     {"users.dat"},
     "USERS.DAT\\DOOR.SYS",
     "/srv/kavro/users.dat/DOOR.SYS: /srv/kavro/users.dat is not a directory"},
};

class HostPathTest : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        test::start_test_machine({}, &fs);
        // Relative names are shown from here, so every expected path starts with this directory.
        fs.current_directory = "/srv/kavro";
    }
    test::MemoryFileSystem fs;
};

TEST_P(HostPathTest, ShowsTheFileAsTheHostHasIt) {
    const PathCase& c = GetParam();
    rt::set_command_line(c.command_line);
    for (const std::string& name : c.files) fs.put(name, "x");
    EXPECT_EQ(rt::host_path_and_cause(c.name), c.shown);
    // The cause follows the first ": ". A row without one makes find return npos, and substr then
    // gives the whole text.
    EXPECT_EQ(rt::host_path(c.name), c.shown.substr(0, c.shown.find(": "))) << "the path alone";
    EXPECT_TRUE(fs.log.empty()) << "asking is no file operation";
}

INSTANTIATE_TEST_SUITE_P(Names, HostPathTest, ::testing::ValuesIn(path_cases),
                         [](const ::testing::TestParamInfo<PathCase>& param_info) {
                             // Test names may hold only letters, digits and underscores, while the
                             // descriptions have spaces, so the name is made from the index and
                             // the text.
                             return test::case_name(param_info.index, param_info.param.what);
                         });

}  // namespace
