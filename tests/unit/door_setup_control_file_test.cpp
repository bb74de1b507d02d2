/*
 * Runs the control-file reader as a small program over an in-memory file system and checks what it
 * leaves behind in the global door state, on the screen and in the list of opened files. The
 * fixture stores a file, starts the reader through a parameterless wrapper and hands back the exit
 * code, while a flag tells whether the reader came back or ended the program. Tables of cases feed
 * the parameterised suites, whose checks run after the read because they look at the global state.
 * The tests pin down three layers that must apply in this order: the reader's defaults, the
 * command line, then the lines of the file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "door/setup/control_file.h"
#include "door/setup/door_state.h"
#include "runtime/program.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_fixture.h"

namespace {

using test::machine;
using test::screen_row_text;

// The wrapper handed to run_program takes no arguments, so the name to read travels through this
// variable.
std::string control_file_name = "kavro.cfg";
// The exit code cannot tell a finished read from a set-up error, since both give 0; this flag can.
bool reader_returned = false;

// The flag is cleared first and set only after the call, so it stays false when the reader ends
// the program from inside, and no value is left over from an earlier run.
void run_reader() {
    reader_returned = false;
    read_control_file(control_file_name);
    reader_returned = true;
}

class ControlFileTest : public test::SetupTest {
protected:
    // The name is restored for each test because the suffix cases overwrite it.
    void SetUp() override {
        SetupTest::SetUp();
        control_file_name = "kavro.cfg";
    }

    // Stores the text under the fixed name kavro.cfg, whatever control_file_name holds. A test
    // that uses another name, or wants the file to be absent, must fill fs itself and call
    // read_existing.
    int read(std::string_view contents) {
        fs.put("kavro.cfg", contents);
        return read_existing();
    }
    // Returns the exit code of the run: 0 after a full read and also after a set-up error, or the
    // error number when reading the file fails.
    int read_existing() { return rt::run_program(run_reader); }
};

// A control file that is read to its end, and what it must have set.
struct LineCase {
    // Serves both as the trace text and as the source of the generated test name.
    const char* what;
    std::string contents;
    // Called after the read. The checks need no captures because the door state is global.
    std::function<void()> expect;
};

// Shared by the comment, word, length and keyword tables, so a line case in any of them must be
// one that the reader gets through without ending the program.
class ControlFileLines : public ControlFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ControlFileLines, IsReadToItsEnd) {
    const LineCase& c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.contents), 0);
    EXPECT_TRUE(reader_returned);
    c.expect();
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and wants it unique
// within the suite, so a description such as "; first" cannot be used as it stands.
std::string line_case_name(const ::testing::TestParamInfo<LineCase>& test_info) {
    return test::case_name(test_info.index, test_info.param.what);
}

// Every default of the reader, over a state that holds other values, so that each one is
// seen to be set.
TEST_F(ControlFileTest, OnlyCommentsAndBlankLinesLeaveEveryDefault) {
    door.max_minutes = 5;
    door.local_color = false;
    door.sysop_first = "x";
    door.sysop_last = "y";
    door.bbs_name = "z";
    door.pause_code = "p";
    door.drop_kind = drop_tribbs;
    door.status_enabled = false;
    door.bios_video = true;
    door.color_code_one = true;
    door.keep_network_idle = true;
    door.local_screen_off = true;
    door.use_fossil = true;
    door.use_digi = true;
    door.locked_speed = 2400;

    // Five lines that must have no effect: semicolons in the first and second place, an empty line
    // and one of spaces. If a comment were obeyed, BBSTYPE QUICK would move drop_kind off
    // drop_local and MONO would clear local_color.
    EXPECT_EQ(read("; the sysop's notes\r\n\r\n ;BBSTYPE QUICK\r\n;MONO\r\n   \r\n"), 0);
    EXPECT_TRUE(reader_returned);
    EXPECT_EQ(door.max_minutes, 999);
    EXPECT_TRUE(door.local_color);
    EXPECT_EQ(door.sysop_first, "JORVE");
    EXPECT_EQ(door.sysop_last, "MALTRY");
    EXPECT_EQ(door.bbs_name, "The Quillhaven BBS");
    EXPECT_EQ(door.pause_code, "@PAUSE@");
    EXPECT_EQ(door.drop_kind, drop_local);
    EXPECT_TRUE(door.status_enabled);
    EXPECT_FALSE(door.bios_video);
    EXPECT_FALSE(door.color_code_one);
    EXPECT_FALSE(door.keep_network_idle);
    EXPECT_FALSE(door.local_screen_off);
    EXPECT_FALSE(door.use_fossil);
    EXPECT_FALSE(door.use_digi);
    EXPECT_EQ(door.locked_speed, 0);
    EXPECT_EQ(door.node, 1);
    EXPECT_EQ(door.stat_fore, 7);
    EXPECT_EQ(door.stat_back, 1);
    EXPECT_EQ(door.com_port, 0);
    // These are the conventional PC addresses and interrupts of COM1 to COM4, which the PORT
    // keywords replace one port at a time.
    EXPECT_EQ(door.port_base, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
    EXPECT_EQ(door.port_irq, (std::array<uint8_t, 4>{4, 3, 4, 3}));
    EXPECT_TRUE(door.extra_keyword.empty()) << "no line reached the keyword handler";
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(screen_row_text(1), std::string(80, ' ')) << "nothing shown";
}

// A semicolon in the first or second place drops the line whatever the other character is, so
// "M;ONO" is a comment. From the third place on it is ordinary text. MONO is the probe because
// local_color is true by default and an obeyed line shows at once.
const std::vector<LineCase> comment_cases = {
    {"; first", ";MONO\r\n", [] { EXPECT_TRUE(door.local_color); }},
    {"; second after a space", " ;MONO\r\n", [] { EXPECT_TRUE(door.local_color); }},
    {"; second after a letter", "M;ONO\r\n",
     [] {
         EXPECT_TRUE(door.local_color);
         EXPECT_TRUE(door.extra_keyword.empty());
     }},
    {"; third is a keyword", "  ;MONO\r\n",
     [] {
         // The two leading spaces are skipped when the word is taken, but they still count for the
         // position of the semicolon, so ";MONO" becomes an unknown keyword.
         EXPECT_TRUE(door.local_color);
         EXPECT_EQ(door.extra_keyword, ";MONO");
     }},
    {"the line itself takes effect", "MONO\r\n", [] { EXPECT_FALSE(door.local_color); }},
    {"only spaces", "      \r\nMAXTIME 5\r\n",
     [] {
         // A line of six spaces must not be passed on as an empty keyword, nor be taken for the
         // end of the file, which the MAXTIME line after it shows.
         EXPECT_TRUE(door.extra_keyword.empty());
         EXPECT_EQ(door.max_minutes, 5);
     }},
};

INSTANTIATE_TEST_SUITE_P(CommentsAreTheFirstOrSecondCharacter, ControlFileLines, ::testing::ValuesIn(comment_cases),
                         line_case_name);

// Only the space separates words. The value is the second word, while the rest is everything after
// the keyword with the outer spaces removed and the case, inner spaces and tabs kept; text fields
// take the rest, and BBSTYPE takes the value.
const std::vector<LineCase> word_cases = {
    {"a tab belongs to its word", "BBSTYPE\tQUICK\r\n",
     [] {
         // With the tab inside it the whole line is one word, which does not match BBSTYPE. It
         // lands in extra_keyword with an empty value, and drop_kind keeps its default.
         EXPECT_EQ(door.drop_kind, drop_local);
         EXPECT_EQ(door.extra_keyword, "BBSTYPE\tQUICK");
         EXPECT_EQ(door.extra_value, "");
     }},
    {"runs of spaces, either case", "   bbstype    doorsys   \r\n", [] { EXPECT_EQ(door.drop_kind, drop_doorsys); }},
    {"further words are ignored", "BBSTYPE QUICK LOCAL TRIBBS\r\n", [] { EXPECT_EQ(door.drop_kind, drop_quick); }},
    {"the rest keeps its case and inner spaces", "sysopfirst   Mixed   Case   \r\n",
     [] { EXPECT_EQ(door.sysop_first, "Mixed   Case"); }},
    {"the rest keeps its tabs", "BBSNAME \tTab BBS\t \r\n", [] { EXPECT_EQ(door.bbs_name, "\tTab BBS\t"); }},
    {"no rest empties the text", "SYSOPLAST\r\n", [] { EXPECT_EQ(door.sysop_last, ""); }},
    {"a value longer than the field", "SYSOPFIRST " + std::string(40, 'N') + "\r\n",
     [] {
         // The field holds 30 characters, so 10 of the 40 are dropped, and they must not spill
         // into the last name.
         EXPECT_EQ(door.sysop_first, std::string(30, 'N'));
         EXPECT_EQ(door.sysop_last, "MALTRY");
     }},
};

INSTANTIATE_TEST_SUITE_P(WordsAreSeparatedBySpacesOnly, ControlFileLines, ::testing::ValuesIn(word_cases),
                         line_case_name);

// These strings must stay above length_cases: namespace-scope objects in one source file are
// initialised in the order of their definitions, and the table builds its texts from them.
const std::string letters = "abcdefghijklmnopqrstuvwxyz";
const std::string long_text = letters + letters + letters + letters;  // 104 characters

// Subtracting 32 is right only for the ASCII letters a to z, which is all that long_text contains.
std::string upper_case(std::string text) {
    for (char& c : text) c = static_cast<char>(c - 32);
    return text;
}

// Each word is cut at 80 characters before it is used. In the number case 79 zeros and "12" make
// 81 characters; the cut drops the 2, so the speed becomes 1 and not 12.
const std::vector<LineCase> length_cases = {
    {"the rest", "PAUSECODE " + long_text + "\r\n", [] { EXPECT_EQ(door.pause_code, long_text.substr(0, 80)); }},
    {"a keyword", long_text + " " + long_text + "\r\n",
     [] {
         // Keyword, value and rest are each cut on their own, from 104 characters to 80. The first
         // two are upper-cased, while the rest keeps its case although it comes from the same text
         // as the value.
         const std::string upper = upper_case(long_text);
         EXPECT_EQ(door.extra_keyword, upper.substr(0, 80));
         EXPECT_EQ(door.extra_value, upper.substr(0, 80));
         EXPECT_EQ(door.extra_rest, long_text.substr(0, 80));
     }},
    {"a number word before it is converted", "LOCKBAUD " + std::string(79, '0') + "12\r\n",
     [] { EXPECT_EQ(door.locked_speed, 1); }},
    // 252 characters of keyword and spaces: the line keeps the first three of the value.
    {"a line", "PAUSECODE" + std::string(243, ' ') + "ABCDEF\r\nMAXTIME 5\r\n",
     [] {
         // The line has 9 + 243 + 6 = 258 characters. The cut at 255 leaves ABC, and the surplus
         // DEF must not run into the MAXTIME line.
         EXPECT_EQ(door.pause_code, "ABC");
         EXPECT_EQ(door.max_minutes, 5) << "the next line is read whole";
     }},
};

INSTANTIATE_TEST_SUITE_P(KeywordValueWordsAndRestAreCutAt80AndLinesAt255, ControlFileLines,
                         ::testing::ValuesIn(length_cases), line_case_name);

// Numbers are decimal, or hexadecimal after a $, as in $1c200 = 115200. Text that does not convert
// gives 0 and does not leave the default in place. The result is then cut to the width of its
// field: MAXTIME 70000 keeps 70000 - 65536 = 4464, COMPORT 258 keeps 2, and STATBACK -1 becomes
// 255. LOCKBAUD has 32 bits and a sign, so 115200 and -1 survive.
const std::vector<LineCase> keyword_cases = {
    {"SYSOPFIRST", "SYSOPFIRST Sys\r\n", [] { EXPECT_EQ(door.sysop_first, "Sys"); }},
    {"SYSOPLAST", "SysopLast Op\r\n", [] { EXPECT_EQ(door.sysop_last, "Op"); }},
    {"BBSNAME", "BBSNAME Night Owl's Roost\r\n", [] { EXPECT_EQ(door.bbs_name, "Night Owl's Roost"); }},
    {"PAUSECODE", "PAUSECODE <more>\r\n", [] { EXPECT_EQ(door.pause_code, "<more>"); }},
    {"STATUS OFF", "STATUS OFF\r\n", [] { EXPECT_FALSE(door.status_enabled); }},
    {"STATUS on after OFF", "STATUS OFF\r\nstatus on\r\n", [] { EXPECT_TRUE(door.status_enabled); }},
    {"DIGI", "DIGI\r\n",
     [] {
         EXPECT_TRUE(door.use_digi);
         EXPECT_FALSE(door.use_fossil);
     }},
    {"FOSSIL with words after it", "FOSSIL please now\r\n",
     [] {
         // Plain FOSSIL leaves fossil_preset false; XFOSSIL below sets both flags. Words after a
         // switch are ignored.
         EXPECT_TRUE(door.use_fossil);
         EXPECT_FALSE(door.fossil_preset);
         EXPECT_FALSE(door.use_digi);
     }},
    {"XFOSSIL", "XFOSSIL\r\n",
     [] {
         EXPECT_TRUE(door.use_fossil);
         EXPECT_TRUE(door.fossil_preset);
     }},
    {"LOCKBAUD decimal", "LOCKBAUD 38400\r\n", [] { EXPECT_EQ(door.locked_speed, 38400); }},
    {"LOCKBAUD 32 bits", "LOCKBAUD 115200\r\n", [] { EXPECT_EQ(door.locked_speed, 115200); }},
    {"LOCKBAUD hexadecimal", "LOCKBAUD $1c200\r\n", [] { EXPECT_EQ(door.locked_speed, 115200); }},
    {"LOCKBAUD negative", "LOCKBAUD -1\r\n", [] { EXPECT_EQ(door.locked_speed, -1); }},
    {"LOCKBAUD trailing letter", "LOCKBAUD 19200x\r\n", [] { EXPECT_EQ(door.locked_speed, 0); }},
    {"PORT1", "PORT1 3f8 4\r\n",
     [] {
         // The address is read as hexadecimal without a prefix, the interrupt as an ordinary
         // decimal number.
         EXPECT_EQ(door.port_base[0], 0x3F8);
         EXPECT_EQ(door.port_irq[0], 4);
     }},
    {"PORT2", "PORT2 2e8 5\r\n",
     [] {
         // Whole arrays are compared so that a change to a neighbouring port would show.
         EXPECT_EQ(door.port_base, (std::array<uint16_t, 4>{0x3F8, 0x2E8, 0x3E8, 0x2E8}));
         EXPECT_EQ(door.port_irq, (std::array<uint8_t, 4>{4, 5, 4, 3}));
     }},
    {"PORT2 not hexadecimal", "PORT2 XYZ\r\n",
     [] {
         // A bad address overwrites the default 0x2F8 with 0, and the missing second word does the
         // same to the interrupt.
         EXPECT_EQ(door.port_base[1], 0);
         EXPECT_EQ(door.port_irq[1], 0);
     }},
    {"PORT3 with its own $", "PORT3 $3e8 7\r\n",
     [] {
         // The address is already taken as hexadecimal, so a $ written in the file spoils it and
         // gives 0. The interrupt is converted separately and still becomes 7.
         EXPECT_EQ(door.port_base[2], 0);
         EXPECT_EQ(door.port_irq[2], 7);
     }},
    {"PORT4 low bits", "PORT4 12345 300\r\n",
     [] {
         // 0x12345 keeps its low 16 bits, 0x2345, and 300 keeps its low 8 bits, 300 - 256 = 44.
         EXPECT_EQ(door.port_base[3], 0x2345);
         EXPECT_EQ(door.port_irq[3], 44);
     }},
    {"STATFORE modulo 256", "STATFORE 300\r\n", [] { EXPECT_EQ(door.stat_fore, 44); }},
    {"STATFORE hexadecimal", "STATFORE $0F\r\n", [] { EXPECT_EQ(door.stat_fore, 15); }},
    {"STATBACK", "STATBACK 4\r\n", [] { EXPECT_EQ(door.stat_back, 4); }},
    {"STATBACK negative", "STATBACK -1\r\n", [] { EXPECT_EQ(door.stat_back, 255); }},
    {"MAXTIME", "MAXTIME 60\r\n", [] { EXPECT_EQ(door.max_minutes, 60); }},
    {"MAXTIME empty", "MAXTIME\r\n", [] { EXPECT_EQ(door.max_minutes, 0); }},
    {"MAXTIME modulo 65536", "MAXTIME 70000\r\n", [] { EXPECT_EQ(door.max_minutes, 4464); }},
    {"MAXTIME -1", "MAXTIME -1\r\n", [] { EXPECT_EQ(door.max_minutes, 65535); }},
    {"MAXTIME with a leading +", "MAXTIME +45\r\n", [] { EXPECT_EQ(door.max_minutes, 45); }},
    {"MONO", "MONO\r\n", [] { EXPECT_FALSE(door.local_color); }},
    {"COLOR after MONO", "MONO\r\nCOLOR\r\n", [] { EXPECT_TRUE(door.local_color); }},
    {"COLOR1", "COLOR1\r\n",
     [] {
         // COLOR1 is a switch of its own and leaves local_color at its default.
         EXPECT_TRUE(door.color_code_one);
         EXPECT_TRUE(door.local_color);
     }},
    {"COLOR1 EXTRA is the switch", "COLOR1 EXTRA\r\n",
     [] {
         EXPECT_TRUE(door.color_code_one);
         EXPECT_TRUE(door.extra_keyword.empty());
     }},
    {"COLOR1EXTRA is another keyword", "COLOR1EXTRA\r\n",
     [] {
         // Without a space the word is longer than COLOR1, and keywords match only as a whole.
         EXPECT_FALSE(door.color_code_one);
         EXPECT_EQ(door.extra_keyword, "COLOR1EXTRA");
     }},
    {"COMPORT", "COMPORT 2\r\n", [] { EXPECT_EQ(door.com_port, 2); }},
    {"COMPORT modulo 256", "COMPORT 258\r\n", [] { EXPECT_EQ(door.com_port, 2); }},
    {"the last line wins", "MAXTIME 30\r\nMAXTIME 45\r\n", [] { EXPECT_EQ(door.max_minutes, 45); }},
};

INSTANTIATE_TEST_SUITE_P(EveryKeywordSetsItsField, ControlFileLines, ::testing::ValuesIn(keyword_cases),
                         line_case_name);

struct BbsTypeCase {
    const char* name;
    DropFileKind kind;
};

// The kinds drop_none and drop_maintenance have no entry: neither has a name here, and MAINTENANCE
// is refused as a BBSTYPE further down.
const BbsTypeCase bbs_type_cases[] = {
    {"LOCAL", drop_local},   {"QUICK", drop_quick},     {"PCB12", drop_pcb12},       {"WWIV", drop_wwiv},
    {"PCB15", drop_pcb15},   {"RBBS", drop_rbbs},       {"PHOENIX", drop_phoenix},   {"DORINFO1", drop_dorinfo1},
    {"PCB14", drop_pcb14},   {"DOORSYS", drop_doorsys}, {"SPITFIRE", drop_spitfire}, {"2AM", drop_2am},
    {"TRIBBS", drop_tribbs}, {"DOOR32", drop_door32},
};

// Each name as written and in lower case.
class BbsTypeNames : public ControlFileTest, public ::testing::WithParamInterface<std::tuple<BbsTypeCase, bool>> {};

// Runs for each name twice, once as written and once in lower case.
TEST_P(BbsTypeNames, BbsTypeNamesSelectTheirKinds) {
    const auto& [n, lower] = GetParam();
    std::string name = n.name;
    if (lower)
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SCOPED_TRACE(name);
    door.drop_kind = drop_tribbs;  // the default of the reader must not be what is seen
    // The QUICK line puts drop_kind on another value just before the name under test. Without it
    // LOCAL could not be told from the reader's own default, drop_local.
    EXPECT_EQ(read("BBSTYPE QUICK\r\nBBSTYPE " + name + "\r\nMAXTIME 5\r\n"), 0);
    EXPECT_EQ(door.drop_kind, n.kind);
    EXPECT_EQ(door.max_minutes, 5) << "reading goes on";
}

INSTANTIATE_TEST_SUITE_P(Names, BbsTypeNames,
                         ::testing::Combine(::testing::ValuesIn(bbs_type_cases), ::testing::Bool()),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, std::get<0>(test_info.param).name,
                                                           std::get<1>(test_info.param) ? "lower" : "upper");
                         });

class InvalidLines : public ControlFileTest, public ::testing::WithParamInterface<const char*> {};

// Unlike an unknown keyword, which is stored and passed over, a bad value for BBSTYPE or STATUS
// stops the program at that line. What the earlier lines set remains in the door state.
TEST_P(InvalidLines, AnInvalidBbsTypeOrStatusEndsTheProgramAfterTheLinesBeforeIt) {
    const char* bad = GetParam();
    SCOPED_TRACE(bad);
    // The exit code is 0 here too, so the proof of the stop is that reader_returned stays false.
    // MAXTIME 7 and MONO would each leave a trace if reading went on.
    EXPECT_EQ(read("MAXTIME 5\r\n" + std::string(bad) + "\r\nMAXTIME 7\r\nMONO\r\n"), 0);
    EXPECT_FALSE(reader_returned);
    expect_setup_error("Invalid parameter");
    EXPECT_EQ(door.max_minutes, 5) << "the line before took effect";
    EXPECT_TRUE(door.local_color) << "nothing after it is read";
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(machine().console.beeps, 4);
}

// QUICK2 and ONN show that a longer word is no match, and the tab after QUICK belongs to the word
// and spoils it. A missing value is as invalid as a wrong one, with or without trailing spaces.
INSTANTIATE_TEST_SUITE_P(BbsTypesAndStatuses, InvalidLines,
                         ::testing::Values("BBSTYPE FIDO", "BBSTYPE", "bbstype   ", "BBSTYPE MAINTENANCE",
                                           "BBSTYPE QUICK2", "BBSTYPE QUICK\t", "STATUS", "STATUS MAYBE", "STATUS ONN",
                                           "STATUS 1"),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param);
                         });

// The message names the file that was asked for, not morvik.ctl, although both were tried in that
// order.
TEST_F(ControlFileTest, NeitherFileEndsTheProgramWithTheMessage) {
    EXPECT_EQ(read_existing(), 0);
    EXPECT_FALSE(reader_returned);
    expect_setup_error("Configuration file, kavro.cfg, is missing!");
    EXPECT_EQ(opened(), (std::vector<std::string>{"kavro.cfg", "morvik.ctl"}));
    EXPECT_EQ(door.drop_kind, drop_local);
}

// The fallback is silent: no beep and nothing on the screen tells that the first file was not
// there.
TEST_F(ControlFileTest, MorvikCtlStandsInWithoutAMessage) {
    fs.put("morvik.ctl", "MAXTIME 33\r\n");
    EXPECT_EQ(read_existing(), 0);
    EXPECT_TRUE(reader_returned);
    EXPECT_EQ(door.max_minutes, 33);
    EXPECT_EQ(machine().console.beeps, 0);
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
    EXPECT_EQ(fs.open_handles(), 0u);
}

// One command line and file name, the files that exist, and the names the reader must try, in
// order.
struct SuffixCase {
    const char* what;
    std::vector<std::string> parameters;
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> opened;
    const char* missing;  // the message's name, or null when a file was read
};

// The base name is cut to 8 characters and the extension to 3 before the suffix goes in, so
// kavrodoorgame.cfg with /M2 gives kavrodoo2.cfg, nine characters before the dot. The suffix is at
// most two characters, in upper case. With /M given, the plain kavro.cfg is not tried even when it
// exists.
const SuffixCase suffix_cases[] = {
    {"/M2 with its file", {"/M2"}, "kavro.cfg", {"kavro.cfg", "kavro2.cfg"}, {"kavro2.cfg"}, nullptr},
    {"/M2 falls back to morvik.ctl",
     {"/M2"},
     "kavro.cfg",
     {"kavro.cfg", "morvik.ctl"},
     {"kavro2.cfg", "morvik.ctl"},
     nullptr},
    {"/M2 without either", {"/M2"}, "kavro.cfg", {"kavro.cfg"}, {"kavro2.cfg", "morvik.ctl"}, "kavro2.cfg"},
    {"/Mabc uses two characters", {"/Mabc"}, "kavro.cfg", {"kavroAB.cfg"}, {"kavroAB.cfg"}, nullptr},
    {"a directory stays in front",
     {"/M2"},
     "CFG\\kavro.cfg",
     {"morvik.ctl"},
     {"CFG\\kavro2.cfg", "morvik.ctl"},
     nullptr},
    {"the base name is cut at 8", {"/M2"}, "kavrodoorgame.cfg", {}, {"kavrodoo2.cfg", "morvik.ctl"}, "kavrodoo2.cfg"},
    {"the extension at 3", {"/M2"}, "kavro.conf", {}, {"kavro2.con", "morvik.ctl"}, "kavro2.con"},
    {"no extension", {"/M9"}, "kavro", {}, {"kavro9", "morvik.ctl"}, "kavro9"},
    {"the last /M wins", {"/M1", "/M3"}, "kavro.cfg", {}, {"kavro3.cfg", "morvik.ctl"}, "kavro3.cfg"},
};

class SuffixOfM : public ControlFileTest, public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(SuffixOfM, TheSuffixOfMGoesBetweenBaseNameAndExtension) {
    const SuffixCase& c = GetParam();
    SCOPED_TRACE(c.what);
    // Only the files listed in the case may exist, as the expected list of opens depends on which
    // ones are absent.
    fs = test::MemoryFileSystem{};
    parameters(c.parameters);
    control_file_name = c.name;
    // The value 21 differs from the default 999, so it shows that a file was really read.
    for (const std::string& f : c.files) fs.put(f, "MAXTIME 21\r\n");
    EXPECT_EQ(read_existing(), 0);
    // All files of a case hold the same line, so only this list tells which of them was read.
    EXPECT_EQ(opened(), c.opened);
    if (c.missing) {
        EXPECT_FALSE(reader_returned);
        expect_setup_error("Configuration file, " + std::string(c.missing) + ", is missing!");
    } else {
        EXPECT_TRUE(reader_returned);
        EXPECT_EQ(door.max_minutes, 21);
        EXPECT_EQ(machine().console.beeps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SuffixOfM, ::testing::ValuesIn(suffix_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

TEST_F(ControlFileTest, OtherKeywordsReachTheHandlerWithTheirWords) {
    struct Seen {
        std::string keyword, value, rest;
    };
    // A static local can be used by the lambda without a capture. It outlives the test body, hence
    // the clear for repeated runs in one process.
    static std::vector<Seen> seen;
    seen.clear();
    door.keyword_handler = [] {
        // The words are stored at the moment of the call, because the next unknown keyword
        // overwrites the three fields.
        seen.push_back({door.extra_keyword.str(), door.extra_value.str(), door.extra_rest.str()});
    };
    EXPECT_EQ(read("Kavro_Speed fast Lane  two  \r\nMAXTIME 5\r\nDRAGONS\r\n"), 0);
    // MAXTIME is known to the reader and does not reach the handler. The rest keeps its double
    // space but loses the trailing ones, and DRAGONS arrives with empty texts, not with those of
    // the line before.
    const std::vector<Seen> expected = {{"KAVRO_SPEED", "FAST", "fast Lane  two"}, {"DRAGONS", "", ""}};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].keyword, expected[i].keyword);
        EXPECT_EQ(seen[i].value, expected[i].value);
        EXPECT_EQ(seen[i].rest, expected[i].rest);
    }
}

// BIOSVIDEO resembles the field bios_video but is no keyword of the reader, so the field stays
// false and the words are only stored.
TEST_F(ControlFileTest, WithoutAHandlerTheWordsAreStoredAndReadingGoesOn) {
    EXPECT_EQ(read("BIOSVIDEO on  Please \r\nMAXTIME 5\r\n"), 0);
    EXPECT_EQ(door.extra_keyword, "BIOSVIDEO");
    EXPECT_EQ(door.extra_value, "ON");
    EXPECT_EQ(door.extra_rest, "on  Please");
    EXPECT_EQ(door.max_minutes, 5);
    EXPECT_FALSE(door.bios_video);
}

struct OverrideCase {
    std::vector<std::string> parameters;
    const char* file;
    DropFileKind kind;
};

// /F and /h force the maintenance kind and /L the local one, whatever BBSTYPE says. When both are
// given the last one wins, and without either the file decides.
const OverrideCase override_cases[] = {
    {{}, "", drop_local},
    {{}, "BBSTYPE DOORSYS\r\n", drop_doorsys},
    {{"/F"}, "", drop_maintenance},
    {{"/F"}, "BBSTYPE DOORSYS\r\n", drop_maintenance},
    {{"/h"}, "BBSTYPE DOORSYS\r\n", drop_maintenance},
    {{"/L"}, "BBSTYPE DOORSYS\r\n", drop_local},
    {{"/F", "/L"}, "BBSTYPE WWIV\r\n", drop_local},
    {{"/L", "/F"}, "BBSTYPE WWIV\r\n", drop_maintenance},
};

class LogonOverride : public ControlFileTest, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(LogonOverride, TheLogonOverrideOfTheCommandLineWinsOverBbsType) {
    const OverrideCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.parameters) + " " + c.file);
    parameters(c.parameters);
    EXPECT_EQ(read(c.file), 0);
    EXPECT_EQ(door.drop_kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(CommandLinesAndFiles, LogonOverride, ::testing::ValuesIn(override_cases),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.parameters,
                                                           test_info.param.file);
                         });

// For the speed and the port the file has the last word, the opposite of the logon override above.
// The node comes from /N3 because no line of the file names it.
TEST_F(ControlFileTest, TheFileIsReadAfterTheCommandLine) {
    parameters({"/B19200", "/C2", "/N3", "/V"});
    EXPECT_EQ(read("LOCKBAUD 38400\r\nCOMPORT 4\r\n"), 0);
    EXPECT_EQ(door.locked_speed, 38400);
    EXPECT_EQ(door.com_port, 4);
    EXPECT_EQ(door.node, 3);
    EXPECT_TRUE(door.local_screen_off) << "the option outlives the defaults of the reader";
}

// The reader's own default for the speed is 0, so 19200 survives only if the defaults are set
// before the command line is applied.
TEST_F(ControlFileTest, TheCommandLineStandsWhereTheFileIsSilent) {
    parameters({"/B19200", "/C2"});
    EXPECT_EQ(read("MAXTIME 5\r\n"), 0);
    EXPECT_EQ(door.locked_speed, 19200);
    EXPECT_EQ(door.com_port, 2);
}

// A failing read ends the program with the error number 30 as its exit code, where a set-up error
// ends it with 0.
TEST_F(ControlFileTest, AReadErrorEndsTheProgramWithItsNumber) {
    fs.put("kavro.cfg", "MAXTIME 5\r\n");
    fs.fail(1, pc::backend::dos_read_fault, test::MemoryFileSystem::Op::read);
    EXPECT_EQ(read_existing(), 30);
    EXPECT_FALSE(reader_returned);
}

// A control file as a sysop keeps it: notes, blank lines, aligned values, a Ctrl-Z that an
// old editor left at the end; written with DOS line ends and with Linux ones.
const std::string realistic_lines[] = {
    "; Kavro door set-up for Node 2",
    ";",
    "SYSOPFIRST   Hedda",
    "SYSOPLAST    Grimsby-Vale",
    "BBSNAME      The Lantern Hill BBS",
    "",
    "; the BBS writes DOOR.SYS in the node directory",
    "BBSTYPE      DOORSYS",
    " ; FOSSIL",
    "LOCKBAUD     38400",
    "PORT2        2F8 3",
    "STATFORE     14",
    "STATBACK     4",
    "MAXTIME      60",
    "STATUS       ON",
    "COMPORT      2",
    "PAUSECODE    [Press a key]",
    "  ",
};

class RealisticFile : public ControlFileTest, public ::testing::WithParamInterface<const char*> {};

// Both line ends must give the same state, so neither a carriage return nor a line feed may stay
// on a value such as the BBS name.
TEST_P(RealisticFile, ARealisticFileWithEitherLineEnd) {
    const std::string end = GetParam();
    SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
    std::string file;
    for (const std::string& line : realistic_lines) file += line + end;
    // M is not a hexadecimal digit, so the escape stops after 1a. The MONO behind the Ctrl-Z would
    // clear local_color if the reader went past the mark.
    file += "\x1aMONO\r\n";
    EXPECT_EQ(read(file), 0);
    EXPECT_EQ(door.sysop_first, "Hedda");
    EXPECT_EQ(door.sysop_last, "Grimsby-Vale");
    EXPECT_EQ(door.bbs_name, "The Lantern Hill BBS");
    EXPECT_EQ(door.drop_kind, drop_doorsys);
    // The FOSSIL line has its semicolon in the second place and is therefore a comment.
    EXPECT_FALSE(door.use_fossil);
    EXPECT_EQ(door.locked_speed, 38400);
    EXPECT_EQ(door.port_base[1], 0x2F8);
    EXPECT_EQ(door.port_irq[1], 3);
    EXPECT_EQ(door.stat_fore, 14);
    EXPECT_EQ(door.stat_back, 4);
    EXPECT_EQ(door.max_minutes, 60);
    EXPECT_TRUE(door.status_enabled);
    EXPECT_EQ(door.com_port, 2);
    EXPECT_EQ(door.pause_code, "[Press a key]");
    EXPECT_TRUE(door.local_color) << "Ctrl-Z ends the file";
    EXPECT_TRUE(door.extra_keyword.empty());
}

INSTANTIATE_TEST_SUITE_P(LineEnds, RealisticFile, ::testing::Values("\r\n", "\n"), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param);
});

}  // namespace
