/*
 * Checks the program that removes players whose last call lies further back than a number of days.
 * The tests build a user file from player records, set the machine's clock and the command line,
 * run the program, and read the result from the screen, the files, the run record and the failure
 * log. The arguments decide the limit, day_number turns dates into numbers, and the difference
 * held against the limit decides who stays. A dry run is compared line by line with the purge it
 * foretells. Where a run is refused or a file operation fails, the user file must keep its bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/tools_players.h"
#include "tools/maint_main.h"

namespace {

using Op = test::MemoryFileSystem::Op;
using test::Date;
using test::file_of;
using test::player;

constexpr uint8_t light_green = 0x0A, light_red = 0x0C, light_magenta = 0x0D, yellow = 0x0E, white = 0x0F;

// For a row of blanks find_last_not_of returns npos, and npos + 1 is 0, so the whole text is
// erased and the row reads as an empty string.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class Maint : public ::testing::Test {
protected:
    void SetUp() override { start({7, 4, 1995}); }
    // The command line belongs to the runtime and outlives the fixture, so a test's arguments
    // would otherwise still be set for whatever runs next.
    void TearDown() override { rt::set_command_line({}); }

    void start(Date today) {
        fs = test::MemoryFileSystem{};
        test::start_test_machine({}, &fs);
        // Absence is counted from the machine's clock, so each case can choose its own today, and
        // the dates in the tables can be reckoned by hand.
        test::machine().clock.start = test::on(today);
        rt::exit_proc = nullptr;
    }

    // Puts the program's name in front, as the first entry of the command line, so that the tables
    // list only real arguments. The command line stays set after the run, which lets a test call
    // scan_day_limit on the same arguments.
    int run_maint(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), "MAINT.EXE");
        rt::set_command_line(arguments);
        return rt::run_program(maint_program);
    }

    static std::string row(int n) { return trimmed(test::screen_row_text(n)); }

    // The row's text is in one colour on black from its first column to its last character.
    static void expect_color(int n, uint8_t attribute) {
        // The trimmed text sets the width, so a blank row checks nothing; a caller has to compare
        // the row's text as well.
        const std::string text = row(n);
        for (int col = 1; col <= static_cast<int>(text.size()); ++col)
            EXPECT_EQ(test::screen_attr(col, n), attribute) << "row " << n << " column " << col;
    }

    // Takes the days as text, since what is shown is the number read and not the argument as
    // typed: /D007 shows 7. The banner takes rows 1 to 5, so a run's own lines begin at row 6.
    static void expect_banner(const std::string& days) {
        EXPECT_EQ(row(1), "Kavro 2.60");
        expect_color(1, light_green);
        EXPECT_EQ(row(2), "");
        EXPECT_EQ(row(3), "Running maintenence...");
        expect_color(3, light_magenta);
        EXPECT_EQ(row(4), "Deleting users who have not called in " + days + " days.");
        expect_color(4, white);
        EXPECT_EQ(row(5), "");
    }

    test::MemoryFileSystem fs;
};

TEST_F(Maint, WithoutAUserFileItSaysSoAfterTheBannerAndCreatesNothing) {
    EXPECT_EQ(run_maint(), 0);
    expect_banner("60");
    EXPECT_EQ(row(6), "No users yet, all done.");
    expect_color(6, light_red);
    EXPECT_EQ(row(7), "");
    EXPECT_TRUE(fs.file_names().empty());
    const uint64_t paused = test::machine().clock.elapsed_ms;
    EXPECT_GE(paused, 2000u);
    EXPECT_LE(paused, 3000u);
}

// Invalid arguments before the first valid one are passed over and later valid ones are ignored:
// of /DX and /D10 the second counts, of /D30 and /D10 the first. The 60 days apply only when there
// are no arguments at all. Signs and leading zeros are accepted, and the range is that of a signed
// 16-bit integer, both ends included.
TEST_F(Maint, TheFirstValidDArgumentSetsTheLimit) {
    const struct {
        std::vector<std::string> arguments;
        const char* shown;
    } cases[] = {
        {{}, "60"},
        {{"/d30"}, "30"},
        {{"/D30"}, "30"},
        {{"/D30", "/D10"}, "30"},
        {{"/x", "/d30", "/D10"}, "30"},
        {{"/DX", "/D10"}, "10"},
        {{"/D-5"}, "-5"},
        {{"/D+7"}, "7"},
        {{"/D007"}, "7"},
        {{"/D0"}, "0"},
        {{"/D", "/d9"}, "9"},
        {{"/D3X", "/D4"}, "4"},
        {{"report", "/D45", "/D46"}, "45"},
        {{"/D32767"}, "32767"},
        {{"/D-32768"}, "-32768"},
        // A number that no 16-bit integer holds is passed over like any other invalid one.
        {{"/D99999999999999999999", "/D12"}, "12"},
        {{"/D000000000000000000000000000031"}, "31"},
    };
    for (const auto& c : cases) {
        std::string all;
        for (const std::string& a : c.arguments) all += a + " ";
        SCOPED_TRACE("arguments: " + all);
        start({7, 4, 1995});
        EXPECT_EQ(run_maint(c.arguments), 0);
        expect_banner(c.shown);
        EXPECT_EQ(scan_day_limit(), std::stoi(c.shown));
    }
}

// Arguments without a valid /D among them would purge at days the sysop never gave: the
// run ends before the screen is cleared or a file touched, with the arguments named.
TEST_F(Maint, ArgumentsWithoutAValidDAreRefusedAndNothingIsTouched) {
    // The number has to stand in the same argument as /D, with nothing else before or after it, so
    // /D followed by 365 and /D365days both fail. One valid argument would be enough to let the
    // others pass, as /x with /d30 does above.
    const std::vector<std::vector<std::string>> cases = {
        {"/DX"},     {"/D"},       {"/D-"},     {"/D 5"},      {"/D", "365"},  {"D30"},
        {"-D30"},    {"-D365"},    {"/DD30"},   {"/D365days"}, {"--days=365"}, {"--anything"},
        {"/D32768"}, {"/D-32769"}, {"/D40000"}, {"/x", "/y"},
    };
    for (const auto& arguments : cases) {
        std::string all;
        for (const std::string& a : arguments) all += " \"" + a + "\"";
        SCOPED_TRACE("arguments:" + all);
        start({7, 4, 1995});
        // The last call is years back, so a run that wrongly fell back on the 60 days would remove
        // this player and be noticed.
        const std::string original = file_of({player("Nightjar", {1, 1, 1990})});
        fs.put("users.dat", original);
        EXPECT_EQ(run_maint(arguments), 64);
        EXPECT_EQ(scan_day_limit(), std::nullopt);
        EXPECT_EQ(fs.contents("users.dat"), original);
        EXPECT_EQ(fs.file_names(), std::vector<std::string>{"users.dat"});
        EXPECT_TRUE(fs.log.empty()) << "no file was even looked for";
        EXPECT_EQ(test::machine().console.presents, 0) << "nothing was drawn";
        ASSERT_EQ(test::machine().failure_log.lines.size(), 1u);
        EXPECT_NE(test::machine().failure_log.lines[0].find("no valid /D among the arguments" + all + ":"),
                  std::string::npos)
            << test::machine().failure_log.lines[0];
        EXPECT_TRUE(test::machine().run_record.lines.empty());
    }
}

TEST_F(Maint, DayNumbersCountMonthsOf31AndYearsOf365Days) {
    // These are not calendar days: 1 July less 30 June is 31 + 1 - 30 = 2. A number means
    // something only against another one from day_number.
    EXPECT_EQ(day_number(7, 4, 1995), 31 * 7 + 365 * 1995 + 4);
    // Leaving out the 365 * 1995 on both sides, this is 31 * 12 + 31 = 403 against 365 + 31 + 1 =
    // 397, so 31 December counts as later than the 1 January that follows it.
    EXPECT_EQ(day_number(12, 31, 1995) - day_number(1, 1, 1996), 6) << "twelve months of 31 days exceed 365";
    EXPECT_EQ(day_number(65535, 65535, 65535), 31 * 65535 + 365 * 65535 + 65535) << "no 16-bit overflow";
}

// A player stays when today's day number minus that of the last call is at most the limit.
TEST_F(Maint, APlayerStaysUnlessAbsentForMoreThanTheLimit) {
    // The absence in the first row is 31 * (7 - 5) + (4 - 6) = 60, and a last call one day earlier
    // gives 61, one too many. A negative limit keeps only players whose day number is ahead of
    // today's. The zero date needs a difference wider than 16 bits: its absence is 728396, which
    // cut to 16 bits would be 7500 and would keep the player.
    const struct {
        const char* what;
        Date today, last_call;
        std::vector<std::string> arguments;
        bool stays;
    } cases[] = {
        {"exactly 60 back", {7, 4, 1995}, {5, 6, 1995}, {}, true},
        {"61 back", {7, 4, 1995}, {5, 5, 1995}, {}, false},
        {"31 December seen on 1 January", {1, 1, 1996}, {12, 31, 1995}, {"/D0"}, true},
        {"31 December: absence -6 at /D-6", {1, 1, 1996}, {12, 31, 1995}, {"/D-6"}, true},
        {"31 December: absence -6 at /D-7", {1, 1, 1996}, {12, 31, 1995}, {"/D-7"}, false},
        {"today at /D0", {7, 4, 1995}, {7, 4, 1995}, {"/D0"}, true},
        {"yesterday at /D0", {7, 4, 1995}, {7, 3, 1995}, {"/D0"}, false},
        {"tomorrow at /D0", {7, 4, 1995}, {7, 5, 1995}, {"/D0"}, true},
        {"absence -5 at /D-5", {7, 4, 1995}, {7, 9, 1995}, {"/D-5"}, true},
        {"absence -4 at /D-5", {7, 4, 1995}, {7, 8, 1995}, {"/D-5"}, false},
        {"1 January 1960 in 1995", {7, 4, 1995}, {1, 1, 1960}, {}, false},
        {"absence 32767 at /D32767", {7, 4, 1995}, {9, 25, 1905}, {"/D32767"}, true},
        {"absence 32768 at /D32767", {7, 4, 1995}, {9, 24, 1905}, {"/D32767"}, false},
        {"a year far ahead at /D-32768", {7, 4, 1995}, {1, 1, 2090}, {"/D-32768"}, true},
        {"a nearer year ahead at /D-32768", {7, 4, 1995}, {1, 1, 2080}, {"/D-32768"}, false},
        {"the largest date at /D-32768", {7, 4, 1995}, {65535, 65535, 65535}, {"/D-32768"}, true},
        {"a zero date at /D32767", {7, 4, 1995}, {0, 0, 0}, {"/D32767"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.today);
        const std::string original = file_of({player("Nightjar", c.last_call)});
        fs.put("users.dat", original);
        EXPECT_EQ(run_maint(c.arguments), 0);
        if (c.stays) {
            EXPECT_EQ(fs.contents("users.dat"), original);
            EXPECT_EQ(row(6), "All done.");
        } else {
            EXPECT_FALSE(fs.exists("users.dat"));
            EXPECT_EQ(row(6), "Removing Nightjar....");
            expect_color(6, yellow);
            EXPECT_EQ(row(7), "All done.");
        }
        expect_color(c.stays ? 6 : 7, light_red);
        EXPECT_EQ(fs.file_names(), c.stays ? std::vector<std::string>{"users.dat"} : std::vector<std::string>{});
    }
}

TEST_F(Maint, RemovedPlayersAreNamedInFileOrderAndTheOthersKeepTheirOrderAndBytes) {
    const Date recent{6, 20, 1995}, old{1, 2, 1994};
    const std::vector<UserRecord> players = {player("Nightjar", recent), player("DeathRattle", old),
                                             player("Lacewing", recent), player("Gravel", old),
                                             player("Sable", old),       player("Moth", recent)};
    // The stored name is spelled Users.Dat and is also found as users.dat; the replacement keeps
    // that spelling. The 500 trailing bytes are less than a record of 1070, so they are dropped
    // from the new file and not counted among the six players.
    fs.put("Users.Dat", file_of(players) + std::string(500, 'p'));  // and a partial record
    EXPECT_EQ(run_maint(), 0);
    expect_banner("60");
    const char* const removed[] = {"Removing DeathRattle....", "Removing Gravel....", "Removing Sable...."};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(6 + i), removed[i]);
        expect_color(6 + i, yellow);
    }
    EXPECT_EQ(row(9), "All done.");
    expect_color(9, light_red);
    EXPECT_EQ(fs.contents("users.dat"), file_of({players[0], players[2], players[5]}));
    EXPECT_EQ(fs.file_names(), std::vector<std::string>{"Users.Dat"}) << "no Temp.Dat is left";
    EXPECT_EQ(
        test::machine().run_record.lines,
        (std::vector<std::string>{"removing DeathRattle (last call 1/2/1994)", "removing Gravel (last call 1/2/1994)",
                                  "removing Sable (last call 1/2/1994)", "removed 3 of 6 players, 3 stay"}));
    EXPECT_EQ(fs.open_handles(), 0u);
    const uint64_t paused = test::machine().clock.elapsed_ms;
    EXPECT_GE(paused, 2000u);
    EXPECT_LE(paused, 3000u);
}

// The shared replacement: Users.Dat read, Temp.Dat written and flushed, then put in the
// place of users.dat in one step. Whole runs of records go to and from the files at once.
TEST_F(Maint, ThePurgeGoesThroughTempDatAndOneReplacement) {
    std::vector<UserRecord> players;
    for (int n = 0; n < 130; ++n)
        players.push_back(player(n % 2 ? "Gone" : "Stays", n % 2 ? Date{1, 1, 1990} : Date{7, 1, 1995}));
    std::vector<UserRecord> kept;
    for (int n = 0; n < 130; n += 2) kept.push_back(players[static_cast<size_t>(n)]);
    fs.put("users.dat", file_of(players));
    EXPECT_EQ(run_maint({"/D30"}), 0);
    EXPECT_EQ(fs.contents("users.dat"), file_of(kept));

    struct Step {
        Op op;
        std::string name, target;
        uint64_t amount;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    for (const auto& e : fs.log) {
        const bool sized = e.op == Op::read || e.op == Op::write || e.op == Op::seek;
        steps.push_back({e.op, e.name, e.target, sized ? e.amount : 0});
    }
    // 130 records are 139100 bytes, read in three buffers of 64 KiB; the 65 that stay are
    // 69550 bytes, written as one full buffer and the rest.
    constexpr uint64_t buffer = 65536;
    // All three reads come before the first write: two buffers hold 122 whole records, of which 61
    // stay, and their 65270 bytes are 266 short of a full output buffer. A read is logged with the
    // amount asked for, so the last one also says 65536 although 8028 bytes are left.
    const std::vector<Step> expected = {
        {Op::find, "users.dat", "", 0},
        {Op::open, "users.dat", "", 0},  // held in sole use on an open of its own
        {Op::lock, "", "", 0},
        {Op::open, "Users.Dat", "", 0},
        {Op::create, "Temp.Dat", "", 0},
        {Op::size, "", "", 0},
        {Op::read, "", "", buffer},
        {Op::read, "", "", buffer},
        {Op::read, "", "", buffer},
        {Op::write, "", "", buffer},
        {Op::write, "", "", 65 * 1070 - buffer},
        {Op::flush, "", "", 0},
        {Op::close, "", "", 0},
        {Op::close, "", "", 0},
        {Op::replace, "Temp.Dat", "users.dat", 0},
        {Op::close, "", "", 0},
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].op, expected[i].op) << "step " << i;
        EXPECT_EQ(steps[i].name, expected[i].name) << "step " << i;
        EXPECT_EQ(steps[i].target, expected[i].target) << "step " << i;
        EXPECT_EQ(steps[i].amount, expected[i].amount) << "step " << i;
    }
    EXPECT_EQ(fs.log[1].mode, 2) << "the open mode at start";
    EXPECT_EQ(fs.log[2].lock, pc::backend::LockKind::exclusive);
    EXPECT_EQ(fs.log[2].handle, fs.log[1].handle);
    EXPECT_EQ(fs.log[3].mode, 2);
    const int temp = fs.log[4].handle;
    EXPECT_EQ(fs.log[11].handle, temp) << "Temp.Dat is flushed before it replaces users.dat";
    EXPECT_EQ(fs.log.back().handle, fs.log[1].handle) << "the use ends after the replacement";
}

// A purge that keeps nobody leaves no users.dat at all, not one of zero length, and that is what
// the second run meets.
TEST_F(Maint, WhenEveryoneIsRemovedNoUserFileIsLeftAndTheNextRunFindsNoUsers) {
    fs.put("users.dat", file_of({player("Nightjar", {1, 1, 1990}), player("Quill", {2, 2, 1991})}));
    EXPECT_EQ(run_maint({"/D30"}), 0);
    EXPECT_EQ(row(6), "Removing Nightjar....");
    EXPECT_EQ(row(7), "Removing Quill....");
    EXPECT_EQ(row(8), "All done.");
    EXPECT_TRUE(fs.file_names().empty());
    EXPECT_EQ(test::machine().run_record.lines.back(), "removed 2 of 2 players, 0 stay");

    // The machine is started anew on the same fs, so the missing users.dat carries over while
    // screen and run record begin empty; start() would replace fs and prove nothing about the
    // first run.
    test::start_test_machine({}, &fs);
    EXPECT_EQ(run_maint({"/D30"}), 0);
    expect_banner("30");
    EXPECT_EQ(row(6), "No users yet, all done.");
    expect_color(6, light_red);
    EXPECT_EQ(test::machine().run_record.lines, std::vector<std::string>{"no users.dat: no users yet, nobody removed"});
}

// The account is plain text for a log: what a stored alias holds is the host's to show
// safely; the program hands it over as it stands, with the counts of the whole file.
TEST_F(Maint, TheAccountNamesEachRemovedPlayerAsStoredAndCountsEveryRecord) {
    fs.put("users.dat", file_of({player("Odd\x1b[2J\x07", {1, 1, 1990}), player("Stays", {7, 1, 1995})}));
    EXPECT_EQ(run_maint(), 0);
    EXPECT_EQ(
        test::machine().run_record.lines,
        (std::vector<std::string>{"removing Odd\x1b[2J\x07 (last call 1/1/1990)", "removed 1 of 2 players, 1 stay"}));
}

// A dry run judges as the purge does and changes nothing: it lists exactly the players the
// same days then remove, and draws nothing.
TEST_F(Maint, ADryRunListsWhomTheSamePurgeRemovesAndChangesNothing) {
    // By day number the absences are 15, 553, 65 and 183, so /D30 and /D60 remove three players,
    // /D200 only DeathRattle and /D0 all four.
    const std::vector<UserRecord> players = {player("Nightjar", {6, 20, 1995}), player("DeathRattle", {1, 2, 1994}),
                                             player("Lacewing", {5, 1, 1995}), player("Gravel", {12, 31, 1994})};
    const std::string original = file_of(players);
    for (const auto& days : std::vector<std::string>{"/D30", "/D60", "/D200", "/D0"}) {
        SCOPED_TRACE(days);
        start({7, 4, 1995});
        fs.put("users.dat", original);
        rt::set_command_line({"MAINT.EXE", days});
        EXPECT_EQ(rt::run_program(maint_dry_run_program), 0);
        EXPECT_EQ(fs.contents("users.dat"), original);
        EXPECT_EQ(fs.file_names(), std::vector<std::string>{"users.dat"});
        EXPECT_EQ(fs.open_handles(), 0u);
        EXPECT_EQ(row(1), "") << "nothing drawn";
        EXPECT_EQ(test::machine().clock.elapsed_ms, 0u) << "no closing pause";
        std::vector<std::string> listed = test::machine().run_record.lines;
        ASSERT_FALSE(listed.empty());
        const std::string counts = listed.back();
        listed.pop_back();

        start({7, 4, 1995});
        fs.put("users.dat", original);
        EXPECT_EQ(run_maint({days}), 0);
        std::vector<std::string> removed = test::machine().run_record.lines;
        ASSERT_FALSE(removed.empty());
        // substr(7) cuts the word "removed", and substr(8) below cuts "removing": "removed 3 of 4
        // players, 1 stay" has to be "would remove 3 of 4 players, 1 stay" in the dry run.
        EXPECT_EQ("would remove" + removed.back().substr(7), counts);
        removed.pop_back();
        ASSERT_EQ(listed.size(), removed.size());
        for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], "would remove" + removed[i].substr(8));
    }
}

TEST_F(Maint, ADryRunRefusesWhatThePurgeRefusesAndKnowsNoUsers) {
    rt::set_command_line({"MAINT.EXE", "/D 30"});
    EXPECT_EQ(rt::run_program(maint_dry_run_program), 64);
    EXPECT_TRUE(fs.log.empty());
    // The second run follows on the same machine without a restart, so its single line also shows
    // that the refused run added none to the run record.
    rt::set_command_line({"MAINT.EXE"});
    EXPECT_EQ(rt::run_program(maint_dry_run_program), 0);
    EXPECT_EQ(test::machine().run_record.lines, std::vector<std::string>{"no users.dat: no users yet, nobody removed"});
    EXPECT_TRUE(fs.file_names().empty());
}

TEST_F(Maint, AnEmptyUserFileIsErased) {
    fs.put("users.dat", "");
    EXPECT_EQ(run_maint(), 0);
    EXPECT_EQ(row(6), "All done.");
    EXPECT_TRUE(fs.file_names().empty());
}

// A failing file operation ends maint with its number; the user file stays as it was.
TEST_F(Maint, AFailingFileOperationEndsWithItsNumberAndKeepsTheUserFile) {
    // The user file is opened twice, once to hold the lock and once to be read, so nth tells which
    // of the two opens fails.
    const struct {
        const char* what;
        Op op;
        int error;
        uint64_t free_space;
        int code;
        const char* message;
        int nth = 1;  // which operation of its kind fails
    } cases[] = {
        {"opening users.dat for its use", Op::open, 32, UINT64_MAX, 32, "Runtime error 32: sharing violation."},
        {"locking it", Op::lock, 5, UINT64_MAX, 5, "Runtime error 5: file access denied."},
        {"opening Users.Dat", Op::open, 32, UINT64_MAX, 32, "Runtime error 32: sharing violation.", 2},
        {"creating Temp.Dat", Op::create, 5, UINT64_MAX, 5, "Runtime error 5: file access denied."},
        {"reading", Op::read, 30, UINT64_MAX, 30, "Runtime error 30: read fault."},
        {"writing", Op::write, 29, UINT64_MAX, 29, "Runtime error 29: write fault."},
        {"a full disk", Op::write, 0, 1000, 101, "Runtime error 101: disk write error."},
        {"flushing", Op::flush, 29, UINT64_MAX, 29, "Runtime error 29: write fault."},
        {"the replacement", Op::replace, 5, UINT64_MAX, 5, "Runtime error 5: file access denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start({7, 4, 1995});
        // One player stays and one goes, so the run has a record to write to Temp.Dat as well as
        // one to remove, and the failing writes have something to strike.
        const std::string original = file_of({player("Nightjar", {7, 1, 1995}), player("Quill", {1, 1, 1990})});
        fs.put("users.dat", original);
        // The full disk has error 0 and plans no failure: 1000 free bytes are too few for the one
        // record of 1070 that stays.
        if (c.error) fs.fail(c.nth, c.error, c.op);
        fs.free_space = c.free_space;
        EXPECT_EQ(run_maint(), c.code);
        EXPECT_EQ(fs.contents("users.dat"), original);
        bool shown = false;
        // The error's row depends on how far the run came, as a Removing line may stand above it,
        // so each row under the banner is searched.
        for (int r = 6; r <= 25; ++r) shown = shown || row(r) == c.message;
        EXPECT_TRUE(shown) << c.message;
        EXPECT_EQ(test::screen_text(1, 8, 9), "         ") << "no All done. after the error";
        // Only the line of counts is forbidden; a line that begins with "removing", for a player
        // already judged, does not match the prefix.
        for (const std::string& line : test::machine().run_record.lines)
            EXPECT_FALSE(line.starts_with("removed ")) << "no counts of a purge that did not happen: " << line;
    }
}

}  // namespace
