/*
 * Checks how the door code tells display adapters apart, finds the character height and shapes the
 * cursor. The parameterised tests run on simulated adapters: start() builds the machine and turns
 * logging on, and the BIOS calls made are compared with expected ones. The last tests put their
 * own handlers on int 11h or int 10h to feed in answers chosen bit by bit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/host/video_adapter.h"
#include "pc/interrupts.h"
#include "pc/video.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"

namespace {

using pc::backend::MachineConfig;
using pc::backend::VideoAdapter;
using test::call;
using test::Call;
using test::regs;

const Call ega_information = call(0x10, regs(0x1200, 0x0010));
const Call font_information = call(0x10, regs(0x1130, 0));
const Call equipment = call(0x11);

void start(VideoAdapter adapter, uint8_t font_height = 16) {
    MachineConfig c;
    c.video = adapter;
    c.font_height = font_height;
    test::start_test_machine(c);
    pc::set_call_logging(true);
}

// font_height is what the machine is given, height what char_height() must return. They differ
// without an EGA BIOS: Cga and Mda are given 16 but must yield 8 and 14.
struct AdapterCase {
    std::string name;
    VideoAdapter adapter;
    uint8_t font_height;
    bool ega;
    VideoAdapterKind kind;
    uint16_t height;
    uint16_t cursor;  // CX of the cursor shape call: start line high, end line low
};

class Adapter : public ::testing::TestWithParam<AdapterCase> {};

// What char_height asks the BIOS on this adapter.
std::vector<Call> height_calls(const AdapterCase& c) {
    // The repeated information call is part of the expectation, so caching the answer would fail
    // the tests. Without an EGA BIOS the equipment word is read to tell CGA from MDA.
    if (c.ega) return {ega_information, ega_information, font_information};
    return {ega_information, equipment};
}

TEST_P(Adapter, IsFoundThroughTheBios) {
    const AdapterCase& c = GetParam();
    start(c.adapter, c.font_height);
    EXPECT_EQ(has_ega_bios(), c.ega);
    EXPECT_EQ(test::logged_calls(), std::vector<Call>{ega_information});
    pc::clear_call_log();
    EXPECT_EQ(int{video_adapter_kind()}, int{c.kind});
    pc::clear_call_log();
    EXPECT_EQ(char_height(), c.height);
    EXPECT_EQ(test::logged_calls(), height_calls(c));
}

TEST_P(Adapter, CursorShowSetsTheUnderlineForTheFont) {
    const AdapterCase& c = GetParam();
    start(c.adapter, c.font_height);
    cursor_hide();
    ASSERT_FALSE(pc::screen_view().cursor_visible);
    pc::clear_call_log();
    cursor_show();
    std::vector<Call> expected = height_calls(c);
    // A named vector is needed because begin() and end() must come from the same object. The
    // height calls are expected twice before the shape call.
    const std::vector<Call> second = height_calls(c);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back(call(0x10, regs(0x0100, 0, c.cursor)));
    EXPECT_EQ(test::logged_calls(), expected);
    EXPECT_TRUE(pc::screen_view().cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Host, Adapter,
    ::testing::Values(AdapterCase{"VgaFont16", VideoAdapter::vga_color, 16, true, adapter_ega_color, 16, 0x0E0F},
                      AdapterCase{"VgaFont8", VideoAdapter::vga_color, 8, true, adapter_ega_color, 8, 0x0607},
                      AdapterCase{"VgaFont14", VideoAdapter::vga_color, 14, true, adapter_ega_color, 14, 0x0C0D},
                      AdapterCase{"EgaMonoFont14", VideoAdapter::vga_mono, 14, true, adapter_ega_mono, 14, 0x0C0D},
                      AdapterCase{"EgaMonoFont16", VideoAdapter::vga_mono, 16, true, adapter_ega_mono, 16, 0x0E0F},
                      AdapterCase{"Cga", VideoAdapter::cga, 16, false, adapter_cga, 8, 0x0607},
                      AdapterCase{"Mda", VideoAdapter::mda, 16, false, adapter_mda, 14, 0x0C0D}),
    [](const ::testing::TestParamInfo<AdapterCase>& param_info) { return param_info.param.name; });

// Bit 5 of CH, set in 2000h, turns the cursor off. The height is not asked for, so this is the
// sole call.
TEST(HostCursor, HideSetsNoCursorShape) {
    start(VideoAdapter::vga_color);
    ASSERT_TRUE(pc::screen_view().cursor_visible);
    cursor_hide();
    EXPECT_EQ(test::logged_calls(), std::vector<Call>{call(0x10, regs(0x0100, 0, 0x2000))});
    EXPECT_FALSE(pc::screen_view().cursor_visible);
}

// The initial video mode of the equipment word (bits 4-5) decides between CGA and MDA when
// there is no EGA BIOS.
uint16_t equipment_word = 0;
void equipment_service(pc::Registers& r) { r.ax.w = equipment_word; }

TEST(HostAdapter, EquipmentWordInitialModeWithoutEga) {
    struct Mode {
        uint16_t word;
        VideoAdapterKind kind;
    };
    // Only both bits set mean MDA: 0031h and FFFFh have them, while FFCFh has every other bit set
    // and is still CGA.
    const std::vector<Mode> modes = {
        {0x0000, adapter_cga}, {0x0010, adapter_cga}, {0x0020, adapter_cga}, {0x0030, adapter_mda},
        {0xFFCF, adapter_cga}, {0xFFFF, adapter_mda}, {0x0031, adapter_mda}, {0x3F20, adapter_cga},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.word);
        start(VideoAdapter::cga);
        equipment_word = m.word;
        pc::set_vector(0x11, equipment_service);
        EXPECT_EQ(int{video_adapter_kind()}, int{m.kind});
    }
}

// An EGA BIOS is known by any change to BX, not by a particular answer.
uint16_t ega_answer_bx = 0;
void ega_service(pc::Registers& r) {
    if (r.ax.hi() == 0x12 && r.bx.w == 0x0010) r.bx.w = ega_answer_bx;
}

TEST(HostAdapter, EgaBiosIsAnyChangeOfBx) {
    struct Answer {
        uint16_t bx;
        bool ega;
        VideoAdapterKind kind;
    };
    // 0010h equals the question, so it counts as no answer and the equipment word decides. For the
    // others BH picks the monitor: 0110h and FF10h have it non-zero and are mono, 0011h has it
    // zero and is colour.
    const std::vector<Answer> answers = {
        {0x0010, false, adapter_cga},     {0x0000, true, adapter_ega_color}, {0x0003, true, adapter_ega_color},
        {0x0110, true, adapter_ega_mono}, {0xFF10, true, adapter_ega_mono},  {0x0011, true, adapter_ega_color},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.bx);
        start(VideoAdapter::cga);
        ega_answer_bx = a.bx;
        pc::set_vector(0x10, ega_service);
        EXPECT_EQ(has_ega_bios(), a.ega);
        EXPECT_EQ(int{video_adapter_kind()}, int{a.kind});
    }
}

}  // namespace
