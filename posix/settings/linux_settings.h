#pragma once
#include <cstddef>
#include <string>

#include "pc/backend/host_settings.h"

namespace posix {

// The names of the host's settings, the KAVRO_* environment: read by the start, and written
// in the programs' messages where one is the remedy.
constexpr const char* lock_wait_setting = "KAVRO_LOCK_WAIT";
constexpr const char* fossil_setting = "KAVRO_FOSSIL";
constexpr const char* digi_setting = "KAVRO_DIGI";
std::string line_setting(size_t com_index);  // "KAVRO_COM1" for 0
std::string drive_setting(char drive);       // "KAVRO_DRIVE_C"

// The settings as the sysop writes them, for the programs' remedies (pc/host.h).
class LinuxSettings final : public pc::backend::HostSettings {
public:
    std::string written(pc::backend::HostSetting setting, int index) const override;
};

}  // namespace posix
