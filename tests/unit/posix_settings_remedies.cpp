#include <gtest/gtest.h>

#include <map>
#include <string>

#include "posix/settings/linux_settings.h"
#include "posix/start/start_settings.h"

// Every remedy the Linux host words for the programs' messages, done as a sysop reads it,
// gives what was missing: its names are the settings the start reads, and its values ones
// it understands.

namespace {

using pc::backend::HostSetting;
using Env = std::map<std::string, std::string>;

struct RemedyCase {
    const char* name;
    HostSetting setting;
    int index;
    Env before;         // the host as it was when the message came
    std::string value;  // what the sysop gives a setting the remedy names bare
};

// "NAME=VALUE, NAME unset" as the sysop does it; a bare NAME is given `value`.
Env done(const std::string& remedy, const std::string& value, Env env) {
    size_t from = 0;
    for (;;) {
        const size_t comma = remedy.find(", ", from);
        const std::string part = remedy.substr(from, comma - from);
        if (const size_t equals = part.find('='); equals != std::string::npos)
            env[part.substr(0, equals)] = part.substr(equals + 1);
        else if (part.ends_with(" unset"))
            env.erase(part.substr(0, part.size() - 6));
        else
            env[part] = value;
        if (comma == std::string::npos) return env;
        from = comma + 2;
    }
}

// Whether the host, as the start reads it, has what the case's setting gives.
bool has(const posix::StartSettings& s, const RemedyCase& c) {
    const auto index = static_cast<size_t>(c.index);
    switch (c.setting) {
        case HostSetting::com_line:
        case HostSetting::com_line_on_standard_io: return s.lines[index].kind == posix::LineKind::stdio;
        case HostSetting::fossil_loaded: return s.machine.fossil_loaded;
        // A FOSSIL loaded as well would own int 14h.
        case HostSetting::digi_loaded: return s.machine.digi_loaded && !s.machine.fossil_loaded;
        case HostSetting::drive_root: return s.drive_roots[index] == c.value;
        case HostSetting::lock_wait: return s.machine.lock_wait_ms == std::stoul(c.value) * 1000;
    }
    return false;
}

class Remedy : public ::testing::TestWithParam<RemedyCase> {};

TEST_P(Remedy, GivesWhatWasMissing) {
    const RemedyCase& c = GetParam();
    const std::string remedy = posix::LinuxSettings().written(c.setting, c.index);
    const Env env = done(remedy, c.value, c.before);
    const posix::Environment lookup = [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
    posix::StartSettings settings;
    std::string error;
    ASSERT_TRUE(posix::read_start_settings(lookup, false, false, settings, error)) << remedy << ": " << error;
    EXPECT_TRUE(has(settings, c)) << remedy;
}

const RemedyCase remedies[] = {
    {"AComLine", HostSetting::com_line, 2, {}, "stdio"},
    {"AComLineOnStandardIo", HostSetting::com_line_on_standard_io, 0, {}, ""},
    {"AFossil", HostSetting::fossil_loaded, 0, {}, ""},
    {"ADigiDriverAlone", HostSetting::digi_loaded, 0, {{posix::fossil_setting, "loaded"}}, ""},
    {"ADrive", HostSetting::drive_root, 2, {}, "/srv/bbs"},
    {"ALongerLockWait", HostSetting::lock_wait, 0, {}, "600"},
};

INSTANTIATE_TEST_SUITE_P(Remedies, Remedy, ::testing::ValuesIn(remedies),
                         [](const ::testing::TestParamInfo<RemedyCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
