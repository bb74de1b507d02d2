#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video.h"
#include "posix/host.h"
#include "runtime/command_line.h"
#include "runtime/program.h"

// Every program's main: the Linux back ends under the machine, the command line handed
// over, the program run to its end, the terminal given back.
inline int run_on_linux(int argc, char** argv, void (*program)(),
                        posix::HostLines lines = posix::HostLines::wired) {
    const posix::HostBackends host = posix::host_start(lines);
    pc::Backends backends;
    backends.console = host.console;
    backends.files = host.files;
    backends.clock = host.clock;
    backends.waiter = host.waiter;
    backends.config = host.config;
    std::copy(std::begin(host.lines), std::end(host.lines), std::begin(backends.lines));
    pc::machine_start(backends);
    rt::set_command_line(std::vector<std::string>(argv, argv + argc));
    const int code = rt::run_program(program);
    posix::host_finish(pc::screen_view());
    return code;
}
