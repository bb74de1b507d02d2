/*
 * Checks the path from pc::host_setting to the installed HostSettings and back, with a fake that
 * logs each request and answers with text built from it. One test compares both the answers and
 * the log; the other installs backends whose settings were never assigned and expects an empty
 * string.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "tests/support/test_machine.h"

// The remedies of the programs' messages are worded by the host: the seam hands on what is
// asked and gives back the host's words as they are.

namespace {

using pc::backend::HostSetting;

std::string words(HostSetting setting, int index) {
    // Both arguments go into the text, so a swapped setting or a dropped index changes the answer:
    // index 3 ends in "/3".
    return "setting " + std::to_string(static_cast<int>(setting)) + "/" + std::to_string(index);
}

class RecordingSettings final : public pc::backend::HostSettings {
public:
    std::string written(HostSetting setting, int index) const override {
        asked.emplace_back(setting, index);
        return words(setting, index);
    }
    // Mutable because written() is const yet has to log its call.
    mutable std::vector<std::pair<HostSetting, int>> asked;
};

pc::Backends test_backends() {
    test::TestMachine& m = test::start_test_machine();
    pc::Backends b;
    b.console = &m.console;
    b.clock = &m.clock;
    b.waiter = &m.waiter;
    return b;
}

TEST(HostSettings, AreTheHostsWordsForWhatIsAsked) {
    RecordingSettings host;
    pc::Backends b = test_backends();
    b.settings = &host;
    pc::install_backends(b);
    EXPECT_EQ(pc::host_setting(HostSetting::drive_root, 3), words(HostSetting::drive_root, 3));
    // The index left out here must reach the host as 0.
    EXPECT_EQ(pc::host_setting(HostSetting::lock_wait), words(HostSetting::lock_wait, 0));
    const std::vector<std::pair<HostSetting, int>> asked = {{HostSetting::drive_root, 3}, {HostSetting::lock_wait, 0}};
    EXPECT_EQ(host.asked, asked);
}

TEST(HostSettings, AreNoneWhereTheHostNamesNone) {
    pc::install_backends(test_backends());
    EXPECT_EQ(pc::host_setting(HostSetting::com_line, 0), "");
}

}  // namespace
