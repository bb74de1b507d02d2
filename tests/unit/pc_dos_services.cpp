/*
 * Checks the simulated PC's own interrupt services: date, time, version, multitasker checks,
 * idling and call logging. A test starts a machine from a config, issues interrupts through call()
 * and reads the answers from the returned registers. Some also reach into test::machine() to set
 * the clock or to count waits and screen updates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/interrupts.h"
#include "tests/support/test_machine.h"

namespace {

using pc::backend::MachineConfig;
using pc::backend::Multitasker;

// Returns the registers as the service left them. On a vector without a handler they come back as
// passed in.
pc::Registers call(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r;
    r.ax.w = ax;
    r.bx.w = bx;
    r.cx.w = cx;
    r.dx.w = dx;
    pc::intr(vector, r);
    return r;
}

// The DOS version counts for plain DOS, DESQview and Windows; OS/2 and NT report their own numbers
// in its place.
MachineConfig with(Multitasker m, uint8_t major = 6, uint8_t minor = 22) {
    MachineConfig c;
    c.multitasker = m;
    c.dos_major = major;
    c.dos_minor = minor;
    return c;
}

TEST(PcDos, DateFromTheClock) {
    test::start_test_machine();
    const pc::Registers r = call(0x21, 0x2A00);
    EXPECT_EQ(r.cx.w, 1995);
    EXPECT_EQ(r.dx.hi(), 7);
    EXPECT_EQ(r.dx.lo(), 4);
    EXPECT_EQ(r.ax.lo(), 2);  // a Tuesday

    test::machine().clock.start = {2001, 12, 31, 1, 23, 59, 59, 99};
    const pc::Registers later = call(0x21, 0x2A00);
    EXPECT_EQ(later.cx.w, 2001);
    // DH is the month and DL the day: 0Ch = 12 and 1Fh = 31. The clock was changed on a running
    // machine, so the date must be read at the call, not kept from the start.
    EXPECT_EQ(later.dx.w, 0x0C1F);
    EXPECT_EQ(later.ax.lo(), 1);
}

TEST(PcDos, TimeFromTheClock) {
    test::start_test_machine();
    pc::Registers r = call(0x21, 0x2C00);
    EXPECT_EQ(r.cx.w, 0x0C00);  // 12:00
    EXPECT_EQ(r.dx.w, 0x0000);
    // 1 h 2 min 3 s 450 ms after noon is 13:02:03.45; DOS counts in hundredths, so the 450 ms
    // arrive as 45 in DL.
    test::machine().clock.advance(((1 * 60 + 2) * 60 + 3) * 1000 + 450);
    r = call(0x21, 0x2C00);
    EXPECT_EQ(r.cx.hi(), 13);
    EXPECT_EQ(r.cx.lo(), 2);
    EXPECT_EQ(r.dx.hi(), 3);
    EXPECT_EQ(r.dx.lo(), 45);
}

struct VersionCase {
    std::string name;
    MachineConfig config;
    uint8_t major, minor;     // int 21h AX=3000h: AL, AH
    bool true_version_known;  // int 21h AX=3306h answers
    uint16_t true_bx;
};

// BL holds the major and BH the minor, so 6.22 gives 1606h (16h = 22) and 7.10 gives 0A07h. NT
// says 5.0 to the plain call and 5.50 (3205h) to this one. DOS before 5 and OS/2 refuse the
// function with AL=FFh.
TEST(PcDos, VersionAndTrueVersion) {
    MachineConfig os2_10 = with(Multitasker::os2);
    os2_10.os2_major = 10;
    const std::vector<VersionCase> cases = {
        {"dos 6.22", with(Multitasker::none), 6, 22, true, 0x1606},
        {"dos 5.00", with(Multitasker::none, 5, 0), 5, 0, true, 0x0005},
        {"dos 7.10", with(Multitasker::none, 7, 10), 7, 10, true, 0x0A07},
        {"dos 4.01", with(Multitasker::none, 4, 1), 4, 1, false, 0},
        {"dos 3.30", with(Multitasker::none, 3, 30), 3, 30, false, 0},
        {"os/2 2.x", with(Multitasker::os2), 20, 0, false, 0},
        {"os/2 1.x", os2_10, 10, 0, false, 0},
        {"nt", with(Multitasker::windows_nt), 5, 0, true, 0x3205},
        {"desqview on dos 6", with(Multitasker::desqview), 6, 22, true, 0x1606},
        {"windows on dos 6", with(Multitasker::windows), 6, 22, true, 0x1606},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::start_test_machine(c.config);
        const pc::Registers v = call(0x21, 0x3000);
        EXPECT_EQ(v.ax.lo(), c.major);
        EXPECT_EQ(v.ax.hi(), c.minor);
        const pc::Registers t = call(0x21, 0x3306);
        if (c.true_version_known) {
            EXPECT_EQ(t.bx.w, c.true_bx);
            EXPECT_EQ(t.ax.lo(), 0x06);
        } else {
            EXPECT_EQ(t.ax.lo(), 0xFF);
            EXPECT_EQ(t.bx.w, 0);
        }
    }
}

TEST(PcDos, DesqviewAnswersItsProbeOnly) {
    MachineConfig dv = with(Multitasker::desqview);
    dv.desqview_version = 0x0240;
    test::start_test_machine(dv);
    pc::Registers r = call(0x21, 0x2B01, 0, 0x4445, 0x5351);
    EXPECT_EQ(r.ax.lo(), 0x00);
    EXPECT_EQ(r.bx.w, 0x0240);
    // 07C7h and 0101h are 1 January 1991. The machine refuses to set a date even under DESQview,
    // and BX must not carry the version.
    r = call(0x21, 0x2B01, 0, 0x07C7, 0x0101);  // an ordinary set-date call
    EXPECT_EQ(r.ax.lo(), 0xFF);
    EXPECT_EQ(r.bx.w, 0);

    for (const Multitasker m : {Multitasker::none, Multitasker::windows, Multitasker::os2, Multitasker::windows_nt}) {
        test::start_test_machine(with(m));
        r = call(0x21, 0x2B01, 0, 0x4445, 0x5351);
        EXPECT_EQ(r.ax.lo(), 0xFF);
        EXPECT_EQ(r.bx.w, 0);
    }
}

TEST(PcDos, ShareInstallationCheck) {
    for (const bool installed : {true, false}) {
        MachineConfig c;
        c.share_installed = installed;
        test::start_test_machine(c);
        EXPECT_EQ(call(0x2F, 0x1000).ax.lo(), installed ? 0xFF : 0x00);
    }
}

// The mode is handed back in AL as configured, including 80h, 01h and FFh, which
// detect_multitasker() takes as no Windows; that judgement is left to the caller.
TEST(PcDos, WindowsInstallationCheck) {
    for (const int mode : {0x03, 0x04, 0x80, 0x01, 0xFF}) {
        MachineConfig c = with(Multitasker::windows);
        c.windows_mode = static_cast<uint8_t>(mode);
        test::start_test_machine(c);
        EXPECT_EQ(call(0x2F, 0x1600).ax.lo(), mode);
    }
    for (const Multitasker m : {Multitasker::none, Multitasker::desqview, Multitasker::os2, Multitasker::windows_nt}) {
        test::start_test_machine(with(m));
        EXPECT_EQ(call(0x2F, 0x1600).ax.lo(), 0x00);
    }
}

// Releasing a slice waits with or without Windows, but the int 15h pause waits only under
// DESQview, and the stack switch does not wait even there.
TEST(PcDos, IdleCallsWaitOnTheHost) {
    struct Idle {
        std::string name;
        Multitasker multitasker;
        uint8_t vector;
        uint16_t ax;
        int waits;
    };
    const std::vector<Idle> cases = {
        {"dos idle", Multitasker::none, 0x28, 0x0000, 1},
        {"release slice", Multitasker::windows, 0x2F, 0x1680, 1},
        {"release slice without windows", Multitasker::none, 0x2F, 0x1680, 1},
        {"desqview pause", Multitasker::desqview, 0x15, 0x1000, 1},
        {"desqview pause without desqview", Multitasker::none, 0x15, 0x1000, 0},
        {"desqview stack switch", Multitasker::desqview, 0x15, 0x101A, 0},
        {"other multiplex", Multitasker::windows, 0x2F, 0x1681, 0},
        {"share check", Multitasker::none, 0x2F, 0x1000, 0},
    };
    for (const Idle& c : cases) {
        SCOPED_TRACE(c.name);
        test::start_test_machine(with(c.multitasker));
        const int presents = test::machine().console.presents;
        call(c.vector, c.ax);
        EXPECT_EQ(test::machine().waiter.waits, c.waits);
        EXPECT_EQ(test::machine().console.presents - presents, c.waits);  // the screen is shown first
    }
}

// The call goes in with AL=80h, so a 0 coming back must have been put there by the service.
TEST(PcDos, ReleaseSliceReportsItWasTaken) {
    test::start_test_machine(with(Multitasker::windows));
    EXPECT_EQ(call(0x2F, 0x1680).ax.lo(), 0x00);
}

// Vector 60h has no handler here, yet the call is still logged. An entry keeps the registers of
// both sides: for the version call 3000h in and 1606h out, minor 22 in AH and major 6 in AL.
TEST(PcInterrupts, EmptyVectorReturnsAtOnceAndEveryCallIsLogged) {
    test::start_test_machine();
    pc::set_call_logging(true);
    const pc::Registers r = call(0x60, 0x1234, 0x5678);
    EXPECT_EQ(r.ax.w, 0x1234);
    EXPECT_EQ(r.bx.w, 0x5678);
    call(0x21, 0x3000);
    ASSERT_EQ(pc::call_log().size(), 2u);
    EXPECT_EQ(pc::call_log()[0].vector, 0x60);
    EXPECT_EQ(pc::call_log()[1].vector, 0x21);
    EXPECT_EQ(pc::call_log()[1].in.ax.w, 0x3000);
    EXPECT_EQ(pc::call_log()[1].out.ax.w, 0x1606);
    pc::clear_call_log();
    EXPECT_TRUE(pc::call_log().empty());
    pc::set_call_logging(false);
    call(0x21, 0x3000);
    EXPECT_TRUE(pc::call_log().empty());
}

// The call before the restart must vanish from the log and the one after it must not enter, so a
// test that reads the log has to turn logging on after starting the machine.
TEST(PcInterrupts, StartingTheMachineTurnsLoggingOff) {
    test::start_test_machine();
    pc::set_call_logging(true);
    call(0x28, 0);
    test::start_test_machine();
    EXPECT_TRUE(pc::call_log().empty());
    call(0x28, 0);
    EXPECT_TRUE(pc::call_log().empty());
}

}  // namespace
