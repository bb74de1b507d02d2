// The control file as the sysop's editor may leave it: any bytes at all in kavro.cfg, read
// with the keyword handler installed so that the extra fields are checked where it sees them.
#include <cstddef>
#include <cstdint>

#include "door/setup/control_file.h"
#include "door/setup/door_state.h"
#include "fuzz/harness.h"
#include "runtime/command_line.h"

namespace {

void read_it() { read_control_file("kavro.cfg"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::MemoryFileSystem& files = fuzz::start_machine();
    rt::set_command_line({"usered"});
    files.put("kavro.cfg", fuzz::text_of(data, size));
    door.keyword_handler = fuzz::check_door_state;
    fuzz::run(read_it);
    fuzz::check_door_state();
    return 0;
}
