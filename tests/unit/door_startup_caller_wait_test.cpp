#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/terminal/key_input.h"
#include "pc/video.h"
#include "tests/unit/door_startup_fixture.h"

// While the line behind the port waits for its caller, the bottom row of the sysop's window
// says which line it is and where the caller reaches it; once the caller is there, the
// start goes on as if the row had never been shown.
namespace {

// A listener whose caller connects after the door has looked a number of times; the last
// look before records what the sysop's screen showed on the window's bottom row.
class ListenerAnsweredLater final : public pc::backend::Line {
public:
    ListenerAnsweredLater(int looks, std::string where) : looks_left(looks), address(std::move(where)) {}
    bool carrier() override { return looks_left == 0; }
    bool clear_to_send() override { return true; }
    size_t read(uint8_t*, size_t) override { return 0; }
    size_t write(const uint8_t* data, size_t count) override {
        written.append(reinterpret_cast<const char*>(data), count);
        return count;
    }
    void set_speed(uint32_t) override {}
    void set_dtr(bool) override {}
    bool awaiting_caller() override {
        if (looks_left == 0) return false;
        --looks_left;
        bottom_row_while_waiting = test::screen_row_text(24);
        return true;
    }
    std::string caller_address() const override { return address; }

    int looks_left;
    std::string address;
    std::string written;
    std::string bottom_row_while_waiting;
};

struct WaitCase {
    const char* what;
    std::string address;
    std::string row;
};

class CallerWaitTest : public test::StartupTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    // Start-up with the caller on COM2 behind `line`: the window it leaves (rows 1-24; the
    // status row below is drawn by the wait's refreshes, as before).
    std::vector<uint8_t> start_with(ListenerAnsweredLater& line) {
        boot({}, {nullptr, &line, nullptr, nullptr});
        caller_on("COM2:");
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(started);
        const uint8_t* cells = pc::text_cells();
        return {cells, cells + pc::screen_columns * (pc::screen_rows - 1) * 2};
    }
};

TEST_P(CallerWaitTest, TheBottomRowSaysWhichLineWaitsUntilTheCallerComesThenTheStartIsAsWithoutTheWait) {
    const WaitCase& c = GetParam();
    ListenerAnsweredLater connected_at_once(0, c.address);
    const std::vector<uint8_t> without_wait = start_with(connected_at_once);
    ListenerAnsweredLater connected_later(50, c.address);
    const std::vector<uint8_t> after_wait = start_with(connected_later);

    EXPECT_EQ(connected_later.bottom_row_while_waiting, padded(c.row));
    EXPECT_EQ(after_wait, without_wait) << "every cell, the bottom row's included";
    EXPECT_EQ(connected_later.written, connected_at_once.written) << "the caller's bytes";
    EXPECT_FALSE(connected_later.written.empty());
}

// A caller with no time left gets what the start sends, as without the wait; the time
// limit ends the call at the first key wait, not while the line waits for the caller, and
// the row says meanwhile that no time is left.
TEST_F(CallerWaitTest, NoTimeLeftEndsTheCallAtTheFirstKeyWaitNotWhileWaiting) {
    for (const char* minutes : {"0", "-5"}) {
        SCOPED_TRACE(minutes);
        ListenerAnsweredLater line(50, "tcp 127.0.0.1:2323");
        boot({}, {nullptr, &line, nullptr, nullptr});
        caller_on("COM2:");
        std::string drop = test::door_sys("COM2:");
        drop.replace(drop.find("\r\n30\r\n") + 2, 2, minutes);
        fs.put("DOOR.SYS", drop);
        std::string before_key_wait;
        EXPECT_EQ(run([&] {
                      before_key_wait = line.written;
                      door_read_key();
                  }),
                  0);
        EXPECT_TRUE(started);
        EXPECT_EQ(line.written, before_key_wait + "\r\n") << "the blank line of the time-up, after all the start sent";
        EXPECT_EQ(test::screen_row_text(25).substr(73), "0:00   ");
        ASSERT_EQ(test::machine().failure_log.lines.size(), 1u);
        EXPECT_NE(test::machine().failure_log.lines[0].find("the caller's time ran out"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CallerWaitTest,
    ::testing::Values(
        WaitCase{"tcp", "tcp 127.0.0.1:2323", "COM2: waiting for a caller on tcp 127.0.0.1:2323; F10 or ESC gives up"},
        WaitCase{"pty", "pty /srv/bbs/node2", "COM2: waiting for a caller on pty /srv/bbs/node2; F10 or ESC gives up"},
        WaitCase{"a_line_that_does_not_say", "", "COM2: waiting for a caller; F10 or ESC gives up"},
        WaitCase{"an_address_too_long_for_the_row", std::string(80, 'x'),
                 "COM2: waiting for a caller on " + std::string(49, 'x')}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

}  // namespace
