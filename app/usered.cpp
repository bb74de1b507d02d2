#include "editor/usered_main.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "posix/host.h"
#include "runtime/program.h"

int main() {
    const posix::HostBackends host = posix::host_start();
    pc::Backends backends;
    backends.console = host.console;
    backends.files = host.files;
    backends.clock = host.clock;
    backends.waiter = host.waiter;
    backends.config = host.config;
    pc::machine_start(backends);
    const int code = rt::run_program(usered_program);
    posix::host_finish(pc::screen_view());
    return code;
}
