// The command line as a BBS or a sysop may give it: the input split at spaces into the
// parameters, then the whole set-up that reads them, the control file (whose name /M
// changes) and the local logon (whose node the first parameter may give).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/setup/control_file.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_file.h"
#include "fuzz/harness.h"
#include "runtime/command_line.h"
#include "tests/support/test_machine.h"

namespace {

void set_up() {
    read_control_file("kavro.cfg");
    // Only the logon and the maintenance run read no drop file; the readers have targets
    // of their own.
    if (door.drop_kind == drop_local || door.drop_kind == drop_maintenance) read_drop_file();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::MemoryFileSystem& files = fuzz::start_machine();
    std::vector<std::string> words = fuzz::split_parameters(fuzz::text_of(data, size));
    words.insert(words.begin(), "usered");
    rt::set_command_line(std::move(words));
    files.put("kavro.cfg", "BBSTYPE LOCAL\r\nMAXTIME 60\r\n");
    files.put("morvik.ctl", "BBSTYPE DOORSYS\r\n");
    test::machine().console.type("\r");
    fuzz::run(set_up);
    fuzz::check_door_state();
    return 0;
}
