/*
 * Puts the drop-file readers through the same checks, driven by one table that gives each its door
 * kind, file name, screen messages and last line needed. The suites cover a missing file, a file
 * found under the drop path, a failing read and, for text formats, stopping at the last line. Each
 * test sets the door kind with start, places a file and runs the reader as a program, then looks
 * at the exit code, the screen and the file system's log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "runtime/files.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_readers_fixture.h"

namespace {

using Op = test::MemoryFileSystem::Op;
using readers_test::screen_lines;

// Everything the shared tests need to know about one reader. An empty announcement means that the
// reader prints nothing before it opens its file.
struct Reader {
    const char* what;
    void (*read)();
    // Goes into door.drop_kind before the run. Two table rows share read_pcboard_new and are told
    // apart by this value.
    uint8_t kind;
    std::string_view stored_as;  // a spelling the BBS might have used
    std::string_view announcement;
    std::string_view message;
    int last_line;  // the last line a text reader needs; 0 for the binary files
};

// A new row joins the missing-file, drop-path and read-error suites by itself, and the text suites
// as well when its last line is not 0. Messages must match the screen exactly, since they are
// compared as whole lines.
const Reader readers[] = {
    {"DORINFO", read_dorinfo, drop_rbbs, "dorinfo1.def", "", "Can't open DORINFO1.DEF", 12},
    {"old PCBOARD.SYS", read_pcboard_old, drop_pcb12, "pcboard.sys", "", "Can't read system file PCBOARD.SYS", 0},
    {"new PCBOARD.SYS", read_pcboard_new, drop_pcb14, "PCBOARD.SYS", "", "... Unable to open pcboard.sys file...", 0},
    {"RIP PCBOARD.SYS", read_pcboard_new, drop_pcb15, "pcboard.SYS", "", "... Unable to open pcboard.sys file...", 0},
    {"DOOR.SYS", read_door_sys, drop_doorsys, "door.sys", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", 20},
    {"CHAIN.TXT", read_chain_txt, drop_wwiv, "CHAIN.TXT", "Opening file \"Chain.txt\"",
     "Error in opening \"Chain.txt\"", 23},
    {"INFO.BBS", read_info_bbs, drop_phoenix, "Info.Bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"",
     9},
    {"SFDOORS.DAT", read_sfdoors, drop_spitfire, "sfdoors.dat", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT",
     11},
    {"JUMPER.DAT", read_jumper, drop_2am, "jumper.dat", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", 16},
    {"TRIBBS.SYS", read_tribbs, drop_tribbs, "tribbs.sys", "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS", 14},
    {"DOOR32.SYS", read_door32, drop_door32, "door32.sys", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS", 11},
};

// Leaves out the three PCBOARD.SYS rows, whose last line is 0. The remaining eight are copied;
// their texts are literals, so the views inside the copies stay valid.
std::vector<Reader> text_readers() {
    std::vector<Reader> list;
    for (const Reader& r : readers)
        if (r.last_line) list.push_back(r);
    return list;
}

std::string reader_name(const ::testing::TestParamInfo<Reader>& test_info) {
    return test::case_name(test_info.index, test_info.param.what);
}

// Takes no parameter itself, so that suites driven by a Reader and by a pair of Reader and bool
// can share it.
class EveryReaderTest : public readers_test::ReaderTest {
protected:
    void start(const Reader& r) {
        door.drop_kind = r.kind;
        door.node = 1;
    }
    // Without an announcement the list must be empty; a list holding one empty string would expect
    // an extra line on the screen.
    std::vector<std::string> announced(const Reader& r) {
        return r.announcement.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{std::string(r.announcement)};
    }
};

class EveryReader : public EveryReaderTest, public ::testing::WithParamInterface<Reader> {};

// Whether the file lies in the current directory instead of under the drop path.
class EveryReaderMissing : public EveryReaderTest, public ::testing::WithParamInterface<std::tuple<Reader, bool>> {};

// The exit code is 0 even though the set-up failed: the error is told on the screen, with four
// beeps and a two-second wait. In the "elsewhere" half a file of the right name lies in the
// current directory, which shows that the reader does not fall back to it.
TEST_P(EveryReaderMissing, AMissingFileFailsTheSetupWithItsMessage) {
    const auto& [r, elsewhere] = GetParam();
    start(r);
    if (elsewhere) {
        door.drop_path = "NODE1\\";
        fs.put(r.stored_as, std::string(128, '1'));  // in the current directory, not the drop path
    }
    EXPECT_EQ(run(r.read), 0) << r.what;
    std::vector<std::string> expected = announced(r);
    // The error follows the announcement, so the announcement is printed before the open is tried.
    expected.push_back("ERROR: " + std::string(r.message));
    EXPECT_EQ(screen_lines(), expected) << r.what;
    EXPECT_EQ(test::machine().console.beeps, 4) << r.what;
    EXPECT_EQ(test::machine().clock.elapsed_ms, 2000u) << r.what;
    EXPECT_EQ(fs.open_handles(), 0u) << r.what;
}

// Combines the 11 readers with both values of the flag, which makes 22 tests.
INSTANTIATE_TEST_SUITE_P(Readers, EveryReaderMissing,
                         ::testing::Combine(::testing::ValuesIn(readers), ::testing::Bool()),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, std::get<0>(test_info.param).what,
                                                           std::get<1>(test_info.param) ? "elsewhere" : "absent");
                         });

// One content serves both formats: 128 digits are a single long line to a text reader and a block
// of bytes to a binary one. The single open shows that the reader does not try other spellings or
// places first.
TEST_P(EveryReader, TheFileIsFoundUnderTheDropPathInAnyCaseAndClosed) {
    const Reader& r = GetParam();
    start(r);
    door.drop_path = "/HOME/BBS/NODE1\\";
    fs.put("/home/bbs/Node1/" + std::string(r.stored_as), std::string(128, '1'));
    EXPECT_EQ(run(r.read), 0) << r.what;
    EXPECT_EQ(screen_lines(), announced(r)) << r.what;
    EXPECT_EQ(fs.count(Op::open), 1) << r.what;
    // The open mode is checked for the text readers only; the binary rows have 0 here and skip it.
    if (r.last_line) {
        EXPECT_EQ(fs.log.front().mode, 0) << r.what << ": opened for reading only";
    }
    EXPECT_EQ(fs.open_handles(), 0u) << r.what;
}

// Unlike a missing file, a failed read ends the program with the DOS error as its exit code.
TEST_P(EveryReader, AReadErrorIsAnIoError) {
    const Reader& r = GetParam();
    start(r);
    fs.put(r.stored_as, std::string(128, '1'));
    fs.fail(1, pc::backend::dos_read_fault, Op::read);
    EXPECT_EQ(run(r.read), pc::backend::dos_read_fault) << r.what;
}

INSTANTIATE_TEST_SUITE_P(Readers, EveryReader, ::testing::ValuesIn(readers), reader_name);

// The last line a text reader needs ends exactly where the text file's first read of 4096
// bytes ends; reading one more line would need a second read, which fails.
std::string last_line_at_the_first_read(const Reader& r) {
    std::string file;
    for (int n = 1; n < r.last_line; ++n) file += "1\r\n";
    file += std::string(4096 - 2 - file.size(), '7') + "\r\n" + "one line too many\r\n";
    return file;
}

class TextReader : public EveryReaderTest, public ::testing::WithParamInterface<Reader> {};

// The second read is set to fail, so a reader that goes too far ends with an error code instead of
// 0. The count confirms that one read was enough.
TEST_P(TextReader, TextReadersStopAtTheirLastLine) {
    const Reader& r = GetParam();
    start(r);
    fs.put(r.stored_as, last_line_at_the_first_read(r));
    fs.fail(2, pc::backend::dos_read_fault, Op::read);
    EXPECT_EQ(run(r.read), 0) << r.what;
    EXPECT_EQ(fs.count(Op::read), 1) << r.what;
}

// The premise of the test above: the same file and fault do stop a reader that goes one
// line further.
TEST_P(TextReader, OneLineFurtherTheSameFileAndFaultStopAReader) {
    const Reader& r = GetParam();
    start(r);
    fs.put(r.stored_as, last_line_at_the_first_read(r));
    fs.fail(2, pc::backend::dos_read_fault, Op::read);
    // The lambda captures nothing, so it reaches these two through static storage. They are
    // assigned separately below because a static initialiser would run only once and keep the
    // first reader's values.
    static std::string name;
    static int lines;
    name = r.stored_as;
    lines = r.last_line + 1;
    EXPECT_EQ(rt::run_program([] {
                  rt::TextFile t;
                  rt::assign(t, name);
                  rt::reset(t);
                  rt::Text line;
                  // The last pass asks for the line after the 4096-byte block and so triggers the
                  // second, failing read.
                  for (int n = 0; n < lines; ++n) rt::read_line(t, line);
              }),
              pc::backend::dos_read_fault)
        << r.what;
}

INSTANTIATE_TEST_SUITE_P(Readers, TextReader, ::testing::ValuesIn(text_readers()), reader_name);

}  // namespace
