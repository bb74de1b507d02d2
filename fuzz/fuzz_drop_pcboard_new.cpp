/*
 * Runs read_pcboard_new on a PCBoard.Sys made from the input after its first byte, then checks the
 * door state it leaves.
 */
#include <cstddef>
#include <cstdint>

#include "door/setup/drop_readers.h"
#include "fuzz/drop_reader_fuzz.h"

// The first byte chooses the kind: with the RIP flag (6) or without (10).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t kind = (data[0] & 1) ? drop_pcb15 : drop_pcb14;
    const int code =
        drop_fuzz::run_reader(read_pcboard_new, "PCBoard.Sys", fuzz::text_of(data + 1, size - 1), {.kind = kind});
    // The kind byte is not part of the file: 128 input bytes leave 127 and must give 100, 129 must
    // give 0.
    drop_fuzz::require(code == (size - 1 < 128 ? 100 : 0));
    if (code != 0) return 0;
    drop_fuzz::require(door.graphics_mode == 1 || door.graphics_mode == 3 ||
                       (kind == drop_pcb15 && door.graphics_mode == 5));
    drop_fuzz::require(door.security_level == 50);
    drop_fuzz::require(door.local_mode == (door.connect_speed == 0 || door.com_port == 0));
    return 0;
}
