#pragma once
#include <string>

namespace pc::backend {

// What a program found missing on its host and tells the sysop to set: on DOS a line of
// AUTOEXEC.BAT or CONFIG.SYS, here the host's own settings, which only the host can name.
enum class HostSetting {
    com_line,                 // what COM port `index` + 1 is wired to
    com_line_on_standard_io,  // COM port `index` + 1 wired to standard I/O
    fossil_loaded,            // a resident FOSSIL driver on int 14h
    digi_loaded,              // a resident Digi driver on int 14h, with no FOSSIL over it
    drive_root,               // the directory that drive 'A' + `index` stands for
    lock_wait,                // how long a program waits for a file another program holds
};

// The host's words for its settings, for the remedy that a program's message names.
class HostSettings {
public:
    virtual ~HostSettings() = default;
    // The setting as the sysop writes it: its name, with its value where one value gives
    // what was missing.
    virtual std::string written(HostSetting setting, int index) const = 0;
};

}  // namespace pc::backend
