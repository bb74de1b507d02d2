#pragma once
#include <string>
#include <vector>

#include "editor/record/user_record.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "posix/start/linux_start.h"
#include "posix/start/shell_options.h"
#include "runtime/command_line.h"
#include "runtime/program.h"

// Every program's main: the Linux back ends under the machine, the command line handed
// over, the program run to its end, the terminal given back.
inline int run_on_linux(const std::vector<std::string>& command_line, void (*program)(),
                        posix::WiredLines lines = posix::WiredLines::wired,
                        posix::LocalScreen screen = posix::LocalScreen::as_set) {
    // Never destroyed, so kept to the very end of the process: the exit handlers may still
    // use the terminal, and a hang-up signal that comes while the process ends must still
    // find the door's handlers rather than the ones they replaced.
    static posix::LinuxStart& start = *new posix::LinuxStart(command_line.at(0), lines, screen);
    start.warn_of_open_modes(user_file_name);
    pc::machine_start(start.backends());
    rt::set_command_line(command_line);
    const int code = rt::run_program(program);
    start.finish(pc::screen_view());
    return code;
}

// The program's name, then its arguments.
inline std::vector<std::string> command_line_of(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    if (words.empty()) words.emplace_back();
    return words;
}

// --help and --version, answered before anything else runs.
inline std::optional<int> answered_at_shell(const std::vector<std::string>& command_line,
                                            const posix::ProgramShell& shell) {
    return posix::answer_shell_options(command_line.front(), {command_line.begin() + 1, command_line.end()}, shell);
}
