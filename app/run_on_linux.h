#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video.h"
#include "posix/start/linux_start.h"
#include "runtime/command_line.h"
#include "runtime/program.h"

// Every program's main: the Linux back ends under the machine, the command line handed
// over, the program run to its end, the terminal given back.
inline int run_on_linux(int argc, char** argv, void (*program)(), posix::WiredLines lines = posix::WiredLines::wired) {
    // Never destroyed, so kept to the very end of the process: the exit handlers may still
    // use the terminal, and a hang-up signal that comes while the process ends must still
    // find the door's handlers rather than the ones they replaced.
    static posix::LinuxStart& start = *new posix::LinuxStart(argc > 0 ? argv[0] : "", lines);
    pc::machine_start(start.backends());
    rt::set_command_line(std::vector<std::string>(argv, argv + argc));
    const int code = rt::run_program(program);
    start.finish(pc::screen_view());
    return code;
}
