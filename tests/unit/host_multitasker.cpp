/*
 * Checks how the door code recognises the multitasker it runs under and how it gives up its time
 * slice there. start() builds a simulated machine from a config, clears the host state and turns
 * on call logging. The function under test then issues interrupts, and the tests compare the
 * logged calls, with their input registers, against expected lists. Detection and slice giving
 * share the globals multitasker_kind and dv_present, which outlive a test, so every test begins
 * with start().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/host/multitasker.h"
#include "pc/interrupts.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"

namespace {

using pc::backend::MachineConfig;
using pc::backend::Multitasker;
using test::call;
using test::Call;
using test::regs;

const Call dos_version = call(0x21, regs(0x3000));
// CX and DX spell DESQ in ASCII. As a set-date call this is no valid date, so plain DOS refuses it
// with AL=FFh, while DESQview replies with its version in BX.
const Call desqview_probe = call(0x21, regs(0x2B01, 0, 0x4445, 0x5351));
const Call windows_check = call(0x2F, regs(0x1600));
const Call true_version = call(0x21, regs(0x3306));
const Call release_slice = call(0x2F, regs(0x1680));
const Call dos_idle = call(0x28);

MachineConfig dos(uint8_t major, uint8_t minor, Multitasker m = Multitasker::none) {
    MachineConfig c;
    c.dos_major = major;
    c.dos_minor = minor;
    c.multitasker = m;
    return c;
}

MachineConfig windows(uint8_t mode) {
    MachineConfig c = dos(6, 22, Multitasker::windows);
    c.windows_mode = mode;
    return c;
}

MachineConfig os2(uint8_t major) {
    MachineConfig c = dos(6, 22, Multitasker::os2);
    c.os2_major = major;
    return c;
}

// The order matters: starting a machine turns logging off, so logging is turned on last, and the
// log begins with the first call of the test itself.
void start(const MachineConfig& config) {
    test::start_test_machine(config);
    host_reset();
    pc::set_call_logging(true);
}

struct DetectionCase {
    std::string name;
    MachineConfig config;
    uint8_t kind;
    std::vector<Call> calls;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, GivesKindThroughExactlyTheseCalls) {
    const DetectionCase& c = GetParam();
    start(c.config);
    multitasker_kind = 0xEE;  // a stale value must not survive detection
    detect_multitasker();
    EXPECT_EQ(int{multitasker_kind}, int{c.kind});
    EXPECT_EQ(test::logged_calls(), c.calls);
}

// Detection asks in this order and stops once an answer settles the kind. The true version is
// asked for only from DOS 5 on, so DOS 4.0 ends after the Windows check with kind 0.
const std::vector<Call> up_to_windows = {dos_version, desqview_probe, windows_check};
const std::vector<Call> every_check = {dos_version, desqview_probe, windows_check, true_version};

// Majors 10 and 20 mean OS/2 at once, while 9 is still DOS. Windows modes 00h, 01h, 80h and FFh
// count as no Windows, so on DOS 6.22 they go on to the true version call and end as kind 5.
INSTANTIATE_TEST_SUITE_P(
    Host, Detection,
    ::testing::Values(
        DetectionCase{"Dos4", dos(4, 0), 0, up_to_windows}, DetectionCase{"Dos3", dos(3, 30), 0, up_to_windows},
        DetectionCase{"Dos5", dos(5, 0), 5, every_check}, DetectionCase{"Dos6", dos(6, 22), 5, every_check},
        DetectionCase{"Dos7", dos(7, 10), 5, every_check}, DetectionCase{"Dos9", dos(9, 0), 5, every_check},
        DetectionCase{"Os2Major10", os2(10), 3, {dos_version}}, DetectionCase{"Os2Major20", os2(20), 3, {dos_version}},
        DetectionCase{"DosMajor10IsOs2", dos(10, 0), 3, {dos_version}},
        DetectionCase{"DesqviewOnDos6", dos(6, 22, Multitasker::desqview), 1, {dos_version, desqview_probe}},
        DetectionCase{"DesqviewOnDos4", dos(4, 0, Multitasker::desqview), 1, {dos_version, desqview_probe}},
        DetectionCase{"WindowsMode03", windows(0x03), 2, up_to_windows},
        DetectionCase{"WindowsMode04", windows(0x04), 2, up_to_windows},
        DetectionCase{"WindowsMode7F", windows(0x7F), 2, up_to_windows},
        DetectionCase{"WindowsMode80", windows(0x80), 5, every_check},
        DetectionCase{"WindowsMode00", windows(0x00), 5, every_check},
        DetectionCase{"WindowsMode01", windows(0x01), 5, every_check},
        DetectionCase{"WindowsModeFF", windows(0xFF), 5, every_check},
        DetectionCase{"WindowsMode80OnDos4",
                      [] {
                          MachineConfig c = windows(0x80);
                          c.dos_major = 4;
                          c.dos_minor = 0;
                          return c;
                      }(),
                      0, up_to_windows},
        DetectionCase{"WindowsNt", dos(6, 22, Multitasker::windows_nt), 4, every_check}),
    [](const ::testing::TestParamInfo<DetectionCase>& param_info) { return param_info.param.name; });

// NT's plain version call answers 5.0, which alone would give kind 5. The true version has major 5
// in BL and minor 32h = 50 in BH, and that answer selects kind 4.
TEST(HostDetection, TrueVersion550WinsOverPlainVersion5) {
    start(dos(6, 22, Multitasker::windows_nt));
    detect_multitasker();
    ASSERT_EQ(pc::call_log().size(), 4u);
    EXPECT_EQ(pc::call_log()[0].out.ax.lo(), 5);  // the plain version call says DOS 5
    EXPECT_EQ(pc::call_log()[3].out.bx.w, 0x3205);
    EXPECT_EQ(int{multitasker_kind}, int{multitasker_windows_nt});
}

TEST(HostDetection, LeavesDesqviewUnprobed) {
    start(dos(6, 22, Multitasker::desqview));
    detect_multitasker();
    EXPECT_EQ(int{multitasker_kind}, int{multitasker_desqview});
    EXPECT_FALSE(dv_present);
}

// Both globals are first given non-zero values, because start() has already reset them once and
// the final checks would otherwise hold even if host_reset() did nothing.
TEST(HostReset, ForgetsKindAndDesqview) {
    start(dos(6, 22, Multitasker::desqview));
    detect_multitasker();
    dv_probe();
    ASSERT_TRUE(dv_present);
    host_reset();
    EXPECT_EQ(int{multitasker_kind}, 0);
    EXPECT_FALSE(dv_present);
}

TEST(HostDvProbe, UnderDesqviewGivesItsVersionAndMarksItPresent) {
    MachineConfig c = dos(6, 22, Multitasker::desqview);
    c.desqview_version = 0x0250;
    start(c);
    EXPECT_EQ(dv_probe(), 0x0250);
    EXPECT_TRUE(dv_present);
    EXPECT_EQ(test::logged_calls(), std::vector<Call>{desqview_probe});
}

TEST(HostDvProbe, WithoutDesqviewGivesZero) {
    for (const MachineConfig& c : {dos(6, 22), windows(3), dos(6, 22, Multitasker::windows_nt)}) {
        start(c);
        EXPECT_EQ(dv_probe(), 0);
        EXPECT_FALSE(dv_present);
        EXPECT_EQ(test::logged_calls(), std::vector<Call>{desqview_probe});
    }
}

// dv_api_call() does not depend on dv_present: no probe has run here, yet the function number goes
// out in AX of int 15h, between the stack switch calls 101Ah and 1025h.
TEST(HostDvApiCall, SwitchesStackAroundTheFunction) {
    start(dos(6, 22, Multitasker::desqview));
    dv_api_call(0x1234);
    EXPECT_EQ(test::logged_calls(),
              (std::vector<Call>{call(0x15, regs(0x101A)), call(0x15, regs(0x1234)), call(0x15, regs(0x1025))}));
}

// Detection sets the kind but leaves dv_present false until dv_probe() runs, so no interrupt is
// issued and the machine does not wait. The log is cleared because detection itself made calls.
TEST(HostDvPause, BeforeTheProbeDoesNothing) {
    start(dos(6, 22, Multitasker::desqview));
    detect_multitasker();
    pc::clear_call_log();
    door_give_slice();
    EXPECT_TRUE(pc::call_log().empty());
    EXPECT_EQ(test::machine().waiter.waits, 0);
}

TEST(HostDvPause, AfterTheProbePausesThroughDesqview) {
    start(dos(6, 22, Multitasker::desqview));
    detect_multitasker();
    dv_probe();
    pc::clear_call_log();
    door_give_slice();
    EXPECT_EQ(test::logged_calls(),
              (std::vector<Call>{call(0x15, regs(0x101A)), call(0x15, regs(0x1000)), call(0x15, regs(0x1025))}));
    EXPECT_EQ(test::machine().waiter.waits, 1);  // the machine idles in DESQview's pause
}

struct SliceCase {
    uint8_t kind;
    std::vector<Call> calls;
};

// Kind 1 is left out because it also depends on dv_present and has its own tests. Kind 3 makes
// both calls; 0 and the unknown kinds fall back to DOS idle.
TEST(HostGiveSlice, CallsOfEveryKind) {
    const std::vector<SliceCase> cases = {
        {0, {dos_idle}},      {2, {release_slice}}, {3, {release_slice, dos_idle}},
        {4, {release_slice}}, {5, {release_slice}}, {6, {dos_idle}},
        {7, {dos_idle}},      {0xFF, {dos_idle}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        start(dos(6, 22));
        // A release is a host wait once the last is a millisecond past.
        test::machine().waiter.ms_per_wait = 1;
        multitasker_kind = c.kind;
        door_give_slice();
        EXPECT_EQ(test::logged_calls(), c.calls);
        // One wait per logged call: kind 3 makes two calls and waits twice.
        EXPECT_EQ(test::machine().waiter.waits, static_cast<int>(c.calls.size()));
        EXPECT_EQ(int{multitasker_kind}, int{c.kind});
    }
}

TEST(HostGiveSlice, DesqviewKindUsesTheApiOnlyOnceProbed) {
    start(dos(6, 22, Multitasker::desqview));
    multitasker_kind = multitasker_desqview;
    dv_present = true;
    door_give_slice();
    EXPECT_EQ(test::logged_calls(),
              (std::vector<Call>{call(0x15, regs(0x101A)), call(0x15, regs(0x1000)), call(0x15, regs(0x1025))}));
}

}  // namespace
