/*
 * Exercises the run-time's text input on top of the in-memory file system: how bytes become lines,
 * how the end of the file is found, how reads are buffered and which errors end the program. Most
 * line tests go through read_all, which stores the contents, reads them back in a small program
 * and returns the lines. The others run programs of their own and check the exit code against the
 * log and the open handles. A file has to be assigned and then reset before eof or read_line may
 * be used on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace {

using Op = test::MemoryFileSystem::Op;

const auto run = test::run_as_program;

// Starts a fresh test machine on an empty file system for each test. A test that changes
// lf_ends_line must do so before calling read_all, which copies it into the file it opens.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine({}, &fs);
        rt::console_start();
        rt::exit_proc = nullptr;
    }

    // Every line up to the end, then two more reads past it.
    std::vector<std::string> read_all(const std::string& contents, size_t extra_reads = 2) {
        // Replaces what an earlier call stored, so one test can go through many contents.
        fs.put("kv1.dat", contents);
        std::vector<std::string> lines;
        EXPECT_EQ(run([&] {
                      rt::TextFile t;
                      rt::assign(t, "KV1.DAT");
                      // The rule belongs to the single file object and is set before the reset
                      // that opens it.
                      t.lf_ends_line = lf_ends_line;
                      rt::reset(t);
                      rt::Text line;
                      while (!rt::eof(t)) {
                          rt::read_line(t, line);
                          lines.push_back(line.str());
                          // Each line uses up at least one byte, so there can be no more lines
                          // than bytes. Passing that bound means eof never comes, and the loop
                          // stops instead of hanging.
                          if (lines.size() > contents.size() + 1) break;
                      }
                      for (size_t i = 0; i < extra_reads; ++i) {
                          // Old text in the variable shows whether read_line really empties it at
                          // the end or merely leaves it alone.
                          line = "stale";
                          rt::read_line(t, line);
                          EXPECT_EQ(line.view(), "") << "reading past the end yields empty lines";
                          EXPECT_TRUE(rt::eof(t));
                      }
                      rt::close(t);
                  }),
                  0);
        EXPECT_EQ(fs.open_handles(), 0u);
        return lines;
    }

    test::MemoryFileSystem fs;
    bool lf_ends_line = true;
};

TEST_F(TextFiles, LinesEndAtCrLfOrABareCrOrABareLfAndCtrlZEndsTheFile) {
    const std::string long_line(300, 'x');
    std::string long_tail;
    // Makes 75000 bytes, so the end set by a Ctrl-Z has to hold however much data still follows
    // it.
    for (int i = 0; i < 5000; ++i) long_tail += "after the end\r\n";
    // A CR takes one following LF with it, so CR LF LF gives "a", an empty line and "b". A line
    // keeps 255 characters and the rest is dropped up to its line end, so 256 characters do not
    // spill into the next line. The NUL case passes explicit lengths because a plain literal would
    // stop at the NUL.
    const struct {
        const char* what;
        std::string contents;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"bare CR", "one\rtwo\r", {"one", "two"}},
        {"bare LF", "one\ntwo\n", {"one", "two"}},
        {"no line end at the end", "one\r\ntwo", {"one", "two"}},
        {"empty lines", "\r\n\r\nthree\r\n", {"", "", "three"}},
        {"LF then CR is two line ends", "a\n\rb\r\n", {"a", "", "b"}},
        {"CR LF LF", "a\r\n\nb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"Ctrl-Z in the middle of a line", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z at the start of a line", "one\r\n\x1Atwo\r\n", {"one"}},
        {"Ctrl-Z as the whole file", "\x1A", {}},
        {"Ctrl-Z before a long tail", "one\r\n\x1A" + long_tail, {"one"}},
        {"Ctrl-Z inside a line before a long tail", "one\r\ntw\x1Ao\r\n" + long_tail, {"one", "tw"}},
        {"empty file", "", {}},
        {"a 300-character line is cut at 255", long_line + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
        {"a cut line ending in a bare LF", long_line + "\nnext", {std::string(255, 'x'), "next"}},
        {"exactly 255 characters", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
        {"256 characters", std::string(256, 'y') + "\rz", {std::string(255, 'y'), "z"}},
        {"bytes above 127 and ANSI pass through", "\x1b[1;32m\xb0\xdb\r\n", {"\x1b[1;32m\xb0\xdb"}},
        {"a NUL byte is a character", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.contents), c.lines) << c.what;
}

// Where a file keeps the rule that only CR ends a line (the screen file), an LF is part of
// the line, and an LF after a CR is still skipped.
TEST_F(TextFiles, WithoutTheLfRuleOnlyCrEndsALine) {
    lf_ends_line = false;
    // In CR LF LF the CR ends "a" and the first LF is skipped with it, so the second LF becomes
    // the first character of the next line, "\nb". A file with bare LFs only is a single line.
    const struct {
        const char* what;
        std::string contents;
        std::vector<std::string> lines;
    } cases[] = {
        {"bare LF", "one\ntwo\n", {"one\ntwo\n"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF then CR", "a\n\rb\r\n", {"a\n", "b"}},
        {"CR LF LF", "a\r\n\nb", {"a", "\nb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.contents), c.lines) << c.what;
}

// A CR LF pair split across two reads of the file must still count as one line end,
// wherever the file's buffer happens to end.
TEST_F(TextFiles, ACrLfPairCountsOnceWhereverItFallsInTheFile) {
    // Moves the CR through every offset from 0 to 8200, so a buffer ending anywhere in that range
    // is met with the pair split across it. An LF taken for a second line end would show up as an
    // empty line before "b".
    for (size_t prefix = 0; prefix <= 8200; ++prefix) {
        const std::string contents = std::string(prefix, 'a') + "\r\nb\r\n";
        // Past 255 characters the first line is cut, but the pair behind it must still be found.
        const std::vector<std::string> expected{std::string(std::min<size_t>(prefix, 255), 'a'), "b"};
        ASSERT_EQ(read_all(contents, 1), expected) << "CR at byte " << prefix;
    }
}

TEST_F(TextFiles, ReadsThroughABufferNotAByteAtATime) {
    std::string contents;
    for (int i = 0; i < 2000; ++i) contents += "line " + std::to_string(i) + "\r\n";
    const std::vector<std::string> lines = read_all(contents);
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines[1234], "line 1234");
    // Allows three reads beyond one for every 128 bytes. The contents come to 20890 bytes, so at
    // most 166 reads pass, where reading byte by byte would need thousands.
    EXPECT_LE(fs.count(Op::read) * 128, static_cast<int>(contents.size()) + 3 * 128)
        << fs.count(Op::read) << " reads for " << contents.size() << " bytes";
}

TEST_F(TextFiles, TheOpenModeIsTheOneGiven) {
    fs.put("kv1.dat", "x\r\n");
    for (uint8_t mode : {uint8_t{0}, uint8_t{64}}) {
        EXPECT_EQ(run([&] {
                      rt::TextFile t;
                      rt::assign(t, "kv1.dat");
                      rt::reset(t, mode);
                      rt::close(t);
                  }),
                  0);
        ASSERT_GE(fs.log.size(), 2u);
        // With no line read, each run logs just an open and then a close, so the open is next to
        // last in the growing log. It also shows that reset itself reads nothing.
        EXPECT_EQ(fs.log[fs.log.size() - 2].op, Op::open);
        EXPECT_EQ(fs.log[fs.log.size() - 2].mode, mode);
    }
}

TEST_F(TextFiles, TryResetReturnsTheErrorAndLeavesTheFileClosed) {
    fs.put("kv1.dat", "x\r\n");
    const struct {
        const char* name;
        int injected;  // 0: none
        int expected;
    } cases[] = {{"kv1.dat", 0, 0}, {"missing.dat", 0, 2}, {"nodir\\kv1.dat", 0, 3}, {"kv1.dat", 32, 32}};
    for (const auto& c : cases) {
        if (c.injected) fs.fail(1, c.injected, Op::open);
        int result = -1;
        bool open_after = false;
        EXPECT_EQ(run([&] {
                      rt::TextFile t;
                      rt::assign(t, c.name);
                      // Unlike reset, this hands the error back and the program goes on, so each
                      // run ends with 0 even when the open failed.
                      result = rt::try_reset(t, 0);
                      open_after = t.handle >= 0 && t.input;
                      // Closing only after success matters: a close of a file that is not open
                      // would end the run with error 103.
                      if (open_after) rt::close(t);
                  }),
                  0)
            << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(open_after, c.expected == 0) << c.name;
    }
}

TEST_F(TextFiles, ReadingAFileNotOpenForInputEndsWithError104) {
    fs.put("kv1.dat", "x\r\n");
    // Each prepare step runs as a program of its own and must end with 0, so the 104 can only come
    // from the action. In the last case try_reset fails without ending the run and leaves the file
    // closed.
    const struct {
        const char* what;
        std::function<void(rt::TextFile&)> prepare;
        std::function<void(rt::TextFile&)> action;
    } cases[] = {
        {"read_line, never opened", [](rt::TextFile&) {},
         [](rt::TextFile& t) {
             rt::Text l;
             rt::read_line(t, l);
         }},
        {"eof, never opened", [](rt::TextFile&) {}, [](rt::TextFile& t) { rt::eof(t); }},
        {"read_line after close",
         [](rt::TextFile& t) {
             rt::reset(t);
             rt::close(t);
         },
         [](rt::TextFile& t) {
             rt::Text l;
             rt::read_line(t, l);
         }},
        {"read_line after a failed open",
         [](rt::TextFile& t) {
             rt::assign(t, "missing.dat");
             rt::try_reset(t, 0);
         },
         [](rt::TextFile& t) {
             rt::Text l;
             rt::read_line(t, l);
         }},
    };
    for (const auto& c : cases) {
        // Declared outside both runs, so the state left by the prepare step is what the action
        // meets.
        rt::TextFile t;
        rt::assign(t, "kv1.dat");
        ASSERT_EQ(run([&] { c.prepare(t); }), 0) << c.what;
        const size_t logged = fs.log.size();
        bool went_on = false;
        EXPECT_EQ(run([&] {
                      c.action(t);
                      went_on = true;
                  }),
                  104)
            << c.what;
        EXPECT_FALSE(went_on) << c.what;
        EXPECT_EQ(fs.log.size(), logged) << c.what << ": the file system is not asked";
    }
}

TEST_F(TextFiles, ClosingAFileThatIsNotOpenEndsWithError103) {
    rt::TextFile t;
    rt::assign(t, "kv1.dat");
    // Closing reports 103, not the 104 that reading gives, and nothing reaches the file system.
    EXPECT_EQ(run([&] { rt::close(t); }), 103);
    EXPECT_TRUE(fs.log.empty());
}

TEST_F(TextFiles, FailuresEndWithTheDosError) {
    // How many lines the first read supplies depends on the buffer, so a failing second read is
    // only held to between 1 and 2999 lines. A failing close comes after all 3000 lines have been
    // read.
    const struct {
        const char* what;
        Op op;
        int nth;
        int error;
        int fewest_lines, most_lines;  // read before the failure
    } cases[] = {
        {"the open", Op::open, 1, 5, 0, 0},
        {"the first read", Op::read, 1, 30, 0, 0},
        {"a later read", Op::read, 2, 31, 1, 2999},
        {"the close", Op::close, 1, 6, 3000, 3000},
    };
    std::string contents;
    // Each line is 11 bytes, 33000 in total, which must be more than one read takes in, or the
    // second read would never happen.
    for (int i = 0; i < 3000; ++i) contents += "text line\r\n";
    for (const auto& c : cases) {
        fs.put("kv1.dat", contents);
        // The same fs serves every case; the count starts when the failure is armed, so reads of
        // earlier cases do not use it up.
        fs.fail(c.nth, c.error, c.op);
        int lines = 0;
        EXPECT_EQ(run([&] {
                      rt::TextFile t;
                      rt::assign(t, "kv1.dat");
                      rt::reset(t);
                      rt::Text line;
                      while (!rt::eof(t)) {
                          rt::read_line(t, line);
                          ++lines;
                      }
                      rt::close(t);
                  }),
                  c.error)
            << c.what;
        EXPECT_GE(lines, c.fewest_lines) << c.what;
        EXPECT_LE(lines, c.most_lines) << c.what;
    }
}

TEST_F(TextFiles, ResetAgainStartsOverFromTheFirstLine) {
    fs.put("kv1.dat", "first\r\nsecond\r\n");
    EXPECT_EQ(run([&] {
                  rt::TextFile t;
                  rt::assign(t, "kv1.dat");
                  rt::reset(t);
                  rt::Text line;
                  rt::read_line(t, line);
                  rt::read_line(t, line);
                  // Already true once the last line has been read, since nothing follows its line
                  // end.
                  EXPECT_TRUE(rt::eof(t));
                  // Must forget the end reached before, drop whatever was buffered and give the
                  // old handle back.
                  rt::reset(t);
                  EXPECT_FALSE(rt::eof(t));
                  rt::read_line(t, line);
                  EXPECT_EQ(line.view(), "first");
                  rt::close(t);
              }),
              0);
    EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(TextFiles, ReopeningAnOpenFileGivesBackItsHandle) {
    fs.put("kv1.dat", "x\r\n");
    EXPECT_EQ(run([&] {
                  rt::TextFile t;
                  rt::assign(t, "kv1.dat");
                  // The first call opens; each of the other four closes the handle it finds and
                  // opens again, so one handle stays in use after five opens.
                  for (int i = 0; i < 5; ++i) EXPECT_EQ(rt::try_reset(t, 0), 0);
                  EXPECT_EQ(fs.open_handles(), 1u);
                  fs.fail(1, 6, Op::close);
                  EXPECT_EQ(rt::try_reset(t, 0), 6) << "the failed close is the answer";
                  // The handle is given up even though its close failed, and no new open is tried
                  // after that, so the count of opens below stays at 5.
                  EXPECT_EQ(t.handle, -1);
              }),
              0);
    EXPECT_EQ(fs.count(Op::open), 5);
}

}  // namespace
