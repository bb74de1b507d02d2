/*
 * Boots a simulated PC with chosen files, ports and options, runs the door on it, and compares the
 * exit code and the whole failure log with what is expected. Most of the work is one table of
 * cases driven through a single test body: a row describes the machine, may provoke an end after
 * start-up, and gives the log line without its time stamp. Two smaller tests also read the screen,
 * for a sysop who gives up waiting and for a refused port. The steps keep one order: boot, then
 * files, command line and queued keys, then the run, then the checks on the machine it left
 * behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "pc/backend/line.h"
#include "pc/backend/machine_config.h"
#include "runtime/files.h"
#include "tests/support/fake_line.h"
#include "tests/unit/door_startup_fixture.h"

// Every end of the door that nobody chose leaves one line on the failure log, naming what
// happened and what to do; an end the program chose leaves none.

namespace {

using test::machine;

// The second byte of an extended key on the PC keyboard. F1 to F10 run from 59 to 68, so F10 is 59
// + 9.
constexpr uint8_t scan_f10 = 68;

// A listener whose caller never connects.
class ListenerWithoutCaller final : public pc::backend::Line {
public:
    // No carrier, together with awaiting_caller() returning true below, is what sets this line
    // apart from one whose caller has hung up: the door has to wait here and not report a lost
    // carrier.
    bool carrier() override { return false; }
    bool clear_to_send() override { return true; }
    size_t read(uint8_t*, size_t) override { return 0; }
    // Claims every byte as sent, so a sender that repeats a short write has nothing left to
    // repeat.
    size_t write(const uint8_t*, size_t count) override { return count; }
    void set_speed(uint32_t) override {}
    void set_dtr(bool) override {}
    bool awaiting_caller() override { return true; }
};

// What happens once start-up is through.
enum class Then { quit, carrier_drops, time_runs_out, sysop_ejects, file_missing };

// One row of the table below. The rows use designated initialisers, which must follow the order of
// these fields, so a new field has to be placed where the rows can name it in turn. Fields left
// out take the defaults given here.
struct EndCase {
    // Becomes the test's name as it stands, so it must be unique in the table and hold only
    // letters and digits, as GoogleTest requires of such names.
    const char* name;
    // Only "-" leaves the file out. An empty string, which is also what a row gets by omitting the
    // field, still creates an empty control file.
    std::string control;  // kavro.cfg; "-": there is none
    std::string port;     // DOOR.SYS line 1; "-": there is no DOOR.SYS
    // Words that follow the program's name on the command line, such as /N4 for node 4 or /M7,
    // which turns kavro.cfg into kavro7.cfg.
    std::vector<std::string> options = {};
    // Path and contents. A file brings its directories into being: the empty chain.txt in
    // Nodes/node3 is there so that the directory exists while its DOOR.SYS does not.
    std::vector<std::pair<std::string, std::string>> files = {};  // other drop files
    // Index 0 is COM1 and index 3 is COM4. {true, false, true, true} therefore leaves just COM2
    // without a line.
    std::array<bool, 4> wired = {true, false, false, false};
    pc::backend::MachineConfig config = {};
    // Matters only if start-up succeeds; a row that expects start-up to fail leaves it at quit.
    Then then = Then::quit;
    bool keyboard = true;  // somebody can type at the sysop's console
    // Zero even for most ends that are logged. The rows that expect 2 are the runtime error and
    // the local calls that nobody can answer.
    int exit_code = 0;
    std::string line = {};  // after the time stamp; empty: no line at all
};

// For the row that needs the driver present and the port missing. DigiNotLoaded keeps the default
// configuration, has its port wired, and so ends with the driver's own complaint instead.
pc::backend::MachineConfig digi_loaded() {
    pc::backend::MachineConfig config;
    config.digi_loaded = true;
    return config;
}

// Builds the prefix of an expected log line, such as "2001-02-03 04:05:06": 19 characters and the
// terminator, well within the buffer.
std::string time_stamp(const pc::backend::DateTime& t) {
    char text[32];
    // The braces refuse a narrowing conversion at compile time, so each argument is certain to be
    // the unsigned int that %u reads.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return text;
}

class EndReasonTest : public test::StartupTest, public ::testing::WithParamInterface<EndCase> {
protected:
    // The wiring given to boot holds plain pointers into this array, so the lines belong to the
    // fixture and stay in place for the whole test.
    std::array<test::FakeLine, 4> lines;
};

TEST_P(EndReasonTest, LeavesOneLineNamingTheCause) {
    const EndCase& c = GetParam();
    // Starts as four null pointers; a slot left null is a COM port without a line.
    std::array<pc::backend::Line*, 4> wiring{};
    for (size_t i = 0; i < wiring.size(); ++i)
        if (c.wired[i]) wiring[i] = &lines[i];
    boot(c.config, wiring);
    machine().console.keyboard = c.keyboard;
    // Expected messages give full paths under this directory, so the relative name kavro.cfg has
    // to show up as /srv/kavro/kavro.cfg.
    fs.current_directory = "/srv/kavro";
    // The first word stands for the program itself, and the expected lines carry the same name
    // after the node number. Options must come after it.
    std::vector<std::string> words = {"usered"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    rt::set_command_line(words);
    if (c.control != "-") fs.put("kavro.cfg", c.control);
    // The case supplies only the port line; the helper makes the rest of the drop file around it.
    if (c.port != "-") fs.put("DOOR.SYS", test::door_sys(c.port));
    for (const auto& [name, text] : c.files) fs.put(name, text);

    // The lambda is the door's work after start-up. Its switch only sets up a cause; except for
    // the missing file, it is the key read that follows which notices the cause and ends the
    // program.
    EXPECT_EQ(run([&] {
                  switch (c.then) {
                      case Then::quit: break;
                      case Then::carrier_drops:
                          // Dropped only now, since start-up needs a caller on the line. Clearing
                          // the flag ends nothing until the key read tests the carrier.
                          lines[0].carrier_on = false;
                          door_read_key();
                          break;
                      case Then::time_runs_out:
                          // Set after start-up, which would otherwise have filled in the minutes
                          // from the drop file.
                          door.minutes_left = 0;
                          door_read_key();
                          break;
                      case Then::sysop_ejects:
                          // Queued ahead of the read, so the wait finds the key at once and never
                          // has to idle.
                          machine().console.type_extended(scan_f10);
                          door_read_key();
                          break;
                      case Then::file_missing: {
                          // Naming the file does no harm by itself. Opening it for reading with
                          // records of 10 bytes raises runtime error 2, which is both the exit
                          // code and the number in the logged line.
                          rt::RecordFile file;
                          rt::assign(file, "missing.dat");
                          rt::reset(file, 10);
                          break;
                      }
                  }
              }),
              c.exit_code);
    if (c.line.empty()) {
        // The streamed text is evaluated only when the expectation fails, that is when the log
        // holds a line, so front() is never called on an empty log.
        EXPECT_TRUE(machine().failure_log.lines.empty()) << machine().failure_log.lines.front();
        return;
    }
    // Said as the program ends, with the time of its end.
    EXPECT_EQ(machine().failure_log.lines, std::vector<std::string>{time_stamp(machine().clock.now()) + " " + c.line});
}

// The control file shared by most rows. It ends with a line break so that a row can append a
// further setting such as "FOSSIL\r\n".
const std::string doorsys = "BBSTYPE DOORSYS\r\n";
// Starts with its own semicolon because it is joined directly to the cause, as in "missing" +
// drop_advice.
const std::string drop_advice =
    "; check that the BBS writes it there (/P names the directory) and BBSTYPE in the control file";

// Rows run roughly in the order a call can fail: control file, drop file, port, serial driver,
// ends after start-up, unanswerable local calls, and last two quits that must log nothing. Node 12
// looks for DORINFOC.DEF, since after 9 the node is written as a letter: 10 is A, 11 is B, 12 is
// C. Directory names match in any case: /PNODES/NODE3 finds Nodes/node3 and is reported in that
// spelling.
INSTANTIATE_TEST_SUITE_P(
    Ends, EndReasonTest,
    ::testing::Values(
        EndCase{.name = "NoControlFile",
                .control = "-",
                .port = "COM1:",
                .line = "node 1 usered: cannot open the control file /srv/kavro/kavro.cfg: missing; start the door "
                        "in the game's "
                        "directory, or check the suffix given with /M"},
        EndCase{.name = "ControlFileWithASuffix",
                .control = "-",
                .port = "COM1:",
                .options = {"/N4", "/M7"},
                .line = "node 4 usered: cannot open the control file /srv/kavro/kavro7.cfg: missing; start the door "
                        "in the game's "
                        "directory, or check the suffix given with /M"},
        EndCase{.name = "BadControlFileValue",
                .control = "SYSOPFIRST Ann\r\nBBSTYPE DoorSis extra\r\n",
                .port = "COM1:",
                .line = "node 1 usered: the control file /srv/kavro/kavro.cfg has a bad value in \"BBSTYPE DoorSis "
                        "extra\"; "
                        "correct that line"},
        EndCase{.name = "NoDropFile",
                .control = doorsys,
                .port = "-",
                .options = {"/N2"},
                .line = "node 2 usered: cannot open the drop file /srv/kavro/DOOR.SYS: missing" + drop_advice},
        // The command line is upper-cased: what is missing shows as the sysop typed it, what
        // exists as it is.
        EndCase{.name = "NoDropPathDirectory",
                .control = doorsys,
                .port = "-",
                .options = {"/Pnode3", "/N3"},
                .line = "node 3 usered: cannot open the drop file /srv/kavro/node3/DOOR.SYS: no directory node3 in "
                        "/srv/kavro" +
                        drop_advice},
        EndCase{.name = "NoDropPathDirectoryUnderOneThatExists",
                .control = doorsys,
                .port = "-",
                .options = {"/N3", "/Pnodes\\Node3\\"},
                .files = {{"Nodes\\node1\\DOOR.SYS", test::door_sys("COM1:")}},
                .line = "node 3 usered: cannot open the drop file /srv/kavro/Nodes/Node3/DOOR.SYS: no directory Node3 "
                        "in /srv/kavro/Nodes" +
                        drop_advice},
        EndCase{
            .name = "NoDropFileInTheDropPath",
            .control = doorsys,
            .port = "-",
            .options = {"/PNODES/NODE3", "/N3"},
            .files = {{"Nodes/node3/chain.txt", ""}},
            .line = "node 3 usered: cannot open the drop file /srv/kavro/Nodes/node3/DOOR.SYS: missing" + drop_advice},
        EndCase{.name = "NoDorinfoForTheNode",
                .control = "BBSTYPE QUICK\r\n",
                .port = "-",
                .options = {"/N12"},
                .line = "node 12 usered: cannot open the drop file /srv/kavro/DORINFOC.DEF: missing" + drop_advice},
        EndCase{.name = "UnwiredPort",
                .control = doorsys,
                .port = "COM2:",
                .options = {"/N2"},
                .line = "node 2 usered: DOOR.SYS names COM2, but only KAVRO_COM1 is wired; set KAVRO_COM2 or "
                        "correct the drop file"},
        EndCase{.name = "NoPortWired",
                .control = doorsys,
                .port = "COM1:",
                .wired = {false, false, false, false},
                .line = "node 1 usered: DOOR.SYS names COM1, but no KAVRO_COM1..KAVRO_COM4 is wired; set "
                        "KAVRO_COM1 or correct the drop file"},
        EndCase{.name = "UnwiredPortBesideThreeWired",
                .control = doorsys,
                .port = "COM2:",
                .wired = {true, false, true, true},
                .line = "node 1 usered: DOOR.SYS names COM2, but only KAVRO_COM1, KAVRO_COM3 and KAVRO_COM4 are "
                        "wired; set KAVRO_COM2 or correct the drop file"},
        // A resident driver is no line of its own: its ports are the COM ports' lines.
        EndCase{.name = "UnwiredPortUnderADigiDriver",
                .control = doorsys + "DIGI\r\n",
                .port = "COM2:",
                .wired = {true, false, true, false},
                .config = digi_loaded(),
                .line = "node 1 usered: DOOR.SYS names COM2, but only KAVRO_COM1 and KAVRO_COM3 are wired; set "
                        "KAVRO_COM2 or correct the drop file"},
        EndCase{.name = "UnwiredPortOfTheControlFile",
                .control = "BBSTYPE PCB12\r\nCOMPORT 3\r\n",
                .port = "-",
                // A caller at 300 bps (not 'L'ocal) in the old PCBoard record, which names no port.
                .files = {{"PCBOARD.SYS", std::string(128, '0')}},
                .line = "node 1 usered: the control file's COMPORT (or /C) names COM3, but only KAVRO_COM1 is "
                        "wired; set KAVRO_COM3 or correct COMPORT or /C"},
        EndCase{.name = "FossilNotLoaded",
                .control = doorsys + "FOSSIL\r\n",
                .port = "COM1:",
                .line = "node 1 usered: the FOSSIL driver did not initialise COM1; load one (KAVRO_FOSSIL=loaded), "
                        "or take FOSSIL out of the control file for the internal driver"},
        EndCase{.name = "DigiNotLoaded",
                .control = doorsys + "DIGI\r\n",
                .port = "COM1:",
                .line = "node 1 usered: the Digi driver did not open COM1; load one (KAVRO_DIGI=loaded, "
                        "KAVRO_FOSSIL unset), or take DIGI out of the control file for the internal driver"},
        EndCase{.name = "InternalDriverOnPortFive",
                .control = doorsys,
                .port = "COM5:",
                .line = "node 1 usered: the internal serial driver could not open COM5; check the port the drop "
                        "file names and PORT1..PORT4 in the control file"},
        EndCase{.name = "CarrierLost",
                .control = doorsys,
                .port = "COM1:",
                .options = {"/N5"},
                .then = Then::carrier_drops,
                .line = "node 5 usered: the caller's line (COM1) lost its carrier; nothing to do if the caller hung "
                        "up, else check that line"},
        EndCase{.name = "TimeLimit",
                .control = doorsys,
                .port = "COM1:",
                .then = Then::time_runs_out,
                .line = "node 1 usered: the caller's time ran out; the drop file's minutes and MAXTIME in the "
                        "control file set it"},
        EndCase{.name = "Eject",
                .control = doorsys,
                .port = "COM1:",
                .then = Then::sysop_ejects,
                .line = "node 1 usered: the sysop ejected the caller (F10)"},
        EndCase{
            .name = "IoError",
            .control = doorsys,
            .port = "COM1:",
            .then = Then::file_missing,
            .exit_code = 2,
            .line = "node 1 usered: Runtime error 2: file not found (/srv/kavro/missing.dat: missing); check the game "
                    "directory's files, their permissions and the disk"},
        EndCase{.name = "LocalCallNobodyCanAnswer",
                .control = doorsys,
                .port = "COM0:",
                .keyboard = false,
                .exit_code = 2,
                .line = "node 1 usered: DOOR.SYS names COM0, a local call, and nobody can type at the sysop's "
                        "console: no terminal shows the sysop's screen; for a caller on standard I/O the drop file "
                        "must name the port wired to it (COM1 with KAVRO_COM1=stdio), and a local call needs a "
                        "terminal that shows the sysop's screen, or a key file for its console"},
        // CHAIN.TXT's line 15 makes the call local, whatever port line 21 names.
        EndCase{.name = "LocalCallOfAnotherDropFileNobodyCanAnswer",
                .control = "BBSTYPE WWIV\r\n",
                .port = "-",
                .files = {{"chain.txt",
                           "1\r\nann\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                           "1\r\n0\r\n1800.00\r\n\r\n\r\n\r\n2400\r\n1\r\n"}},
                .keyboard = false,
                .exit_code = 2,
                .line = "node 1 usered: CHAIN.TXT names a local call, and nobody can type at the sysop's console: "
                        "no terminal shows the sysop's screen; for a caller on standard I/O the drop file must name "
                        "the port wired to it (COM1 with KAVRO_COM1=stdio), and a local call needs a terminal that "
                        "shows the sysop's screen, or a key file for its console"},
        EndCase{.name = "QuitOnACall", .control = doorsys, .port = "COM1:"},
        EndCase{.name = "QuitOnALocalRun", .control = doorsys, .port = "COM0:"}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) { return std::string(param_info.param.name); });

// Separate from EndReasonTest because a TEST_F supplies no parameter, and that fixture is built
// around one.
class EndReasonStartupTest : public test::StartupTest {};

// F10 or ESC while the door waits for its caller ends the wait with the eject's words, for
// the sysop alone, and says so on the failure log.
struct GiveUpCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table may capture nothing. It is called
    // after boot, because it types on the booted machine's console.
    void (*press)();
};

class GiveUpTest : public test::StartupTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, GivingUpTheWaitForACallerIsSaid) {
    // Lives on the test's stack and is declared before boot, so it outlasts the run that uses the
    // pointer.
    ListenerWithoutCaller listener;
    // The third slot is COM3, which is why the drop file names that port in the next step.
    boot({}, {nullptr, nullptr, &listener, nullptr});
    caller_on("COM3:");
    rt::set_command_line({"usered", "/N7"});
    // The key must be waiting before the run starts: this listener never gets a caller, so nothing
    // else would end the wait.
    GetParam().press();
    EXPECT_EQ(run(), 0);
    // The wait belongs to start-up, so giving up has to end the program before the game's own part
    // begins.
    EXPECT_FALSE(started);
    const std::optional<int> row = row_starting_with("The SYSOP has terminated the game");
    // An assertion, not an expectation, because the lines below dereference the row.
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(test::screen_row_text(*row),
              padded("The SYSOP has terminated the game and is returning you to the BBS!"));
    // The row above stays blank: the message is set off from whatever start-up showed before it.
    EXPECT_EQ(test::screen_row_text(*row - 1), padded(""));
    // Comparing the whole list also rules out a second line. The 7 comes from /N7 and COM3 from
    // the slot the listener is in.
    EXPECT_EQ(
        machine().failure_log.lines,
        std::vector<std::string>{time_stamp(machine().clock.now()) +
                                 " node 7 usered: the sysop gave up waiting for the caller on COM3 (F10 or ESC)"});
}

// The two keys arrive differently: F10 as an extended key with a scan code, ESC as the plain
// character 0x1b. Both must end the wait.
INSTANTIATE_TEST_SUITE_P(Keys, GiveUpTest,
                         ::testing::Values(GiveUpCase{"F10", [] { machine().console.type_extended(scan_f10); }},
                                           GiveUpCase{"Esc", [] { machine().console.type("\x1b"); }}),
                         [](const ::testing::TestParamInfo<GiveUpCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The refusal of an unwired port is a setup error on the sysop's screen, and nothing goes
// out on any line.
TEST_F(EndReasonStartupTest, AnUnwiredPortIsRefusedOnTheSysopsScreen) {
    std::array<test::FakeLine, 4> lines;
    // COM1 is wired and idle, so a door that fell back to the wrong port would leave traces on
    // lines[0].
    boot({}, {&lines[0], nullptr, nullptr, nullptr});
    caller_on("COM2:");
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(started);
    const std::optional<int> row = row_starting_with("ERROR: ");
    ASSERT_TRUE(row.has_value());
    const std::string shown =
        "ERROR: DOOR.SYS names COM2, but only KAVRO_COM1 is wired; set KAVRO_COM2 or correct the drop file";
    // The message is 97 characters long, so it fills one row of 80 and leaves 17 for the next. The
    // break falls inside a word: "corr" ends the first row and "ect the drop file" begins the
    // second.
    EXPECT_EQ(test::screen_row_text(*row), shown.substr(0, 80));
    EXPECT_EQ(test::screen_row_text(*row + 1), padded(shown.substr(80)));
    // The beeps and the time below are exact totals for the run, so an added beep or a longer
    // pause fails here.
    EXPECT_EQ(machine().console.beeps, 4);
    EXPECT_EQ(machine().clock.elapsed_ms, 2000u);
    // No bytes and no change of DTR: the refusal comes before any port is touched, not after an
    // opening that is then undone.
    EXPECT_TRUE(lines[0].written.empty());
    EXPECT_TRUE(lines[0].dtr_changes.empty()) << "no port was opened";
}

}  // namespace
