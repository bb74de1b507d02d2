#include <cstddef>
#include <cstdint>

#include "door/setup/drop_readers.h"
#include "fuzz/drop_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int code = drop_fuzz::run_reader(read_door32, "door32.sys", fuzz::text_of(data, size), {.kind = drop_door32});
    drop_fuzz::require(code == 0);  // a text file always reads to its end
    // A caller at the console is on no port; any other is on the first.
    drop_fuzz::require(door.com_port == (door.local_mode ? 0 : 1));
    drop_fuzz::require(door.graphics_mode == graphics_plain || door.graphics_mode == graphics_ansi_color ||
                       door.graphics_mode == graphics_rip);
    return 0;
}
