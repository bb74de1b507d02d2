/*
 * Turns a host setting and an index into the text a sysop would write: a bare name, or a name with
 * its value where a case adds one.
 */
#include "posix/settings/linux_settings.h"

namespace posix {

using pc::backend::HostSetting;

std::string line_setting(size_t com_index) { return "KAVRO_COM" + std::to_string(com_index + 1); }

// The std::string comes first because adding a char to a bare literal would move the pointer, not
// append.
std::string drive_setting(char drive) { return std::string("KAVRO_DRIVE_") + drive; }

// `index` counts from zero and matters only to the COM and drive cases.
std::string LinuxSettings::written(HostSetting setting, int index) const {
    switch (setting) {
        case HostSetting::com_line: return line_setting(static_cast<size_t>(index));
        case HostSetting::com_line_on_standard_io: return line_setting(static_cast<size_t>(index)) + "=stdio";
        case HostSetting::fossil_loaded: return std::string(fossil_setting) + "=loaded";
        // A FOSSIL owns int 14h when both are loaded (pc/backend/machine_config.h).
        case HostSetting::digi_loaded: return std::string(digi_setting) + "=loaded, " + fossil_setting + " unset";
        // Index 2 gives 'A' + 2 = 'C', so KAVRO_DRIVE_C; no range check here.
        case HostSetting::drive_root: return drive_setting(static_cast<char>('A' + index));
        case HostSetting::lock_wait: return lock_wait_setting;
    }
    return "";
}

}  // namespace posix
