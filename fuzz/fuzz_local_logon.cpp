// The local logon typed at the console: any keys, then two Enters so that both of its
// questions always have an answer.
#include <cstddef>
#include <cstdint>

#include "door/setup/door_state.h"
#include "door/setup/logon.h"
#include "fuzz/harness.h"
#include "runtime/command_line.h"
#include "tests/support/test_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_machine();
    rt::set_command_line({"usered"});
    door.sysop_first = "JORVE";
    door.sysop_last = "MALTRY";
    test::machine().console.type(fuzz::text_of(data, size));
    test::machine().console.type("\r\r");
    fuzz::run(local_logon);
    fuzz::check_door_state();
    return 0;
}
