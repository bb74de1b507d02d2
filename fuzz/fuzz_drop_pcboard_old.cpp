/*
 * Feeds the whole input to read_pcboard_old, which must end with 100 below 128 bytes and otherwise
 * leave minutes_left within 0-255.
 */
#include <cstddef>
#include <cstdint>

#include "door/setup/drop_readers.h"
#include "fuzz/drop_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int code =
        drop_fuzz::run_reader(read_pcboard_old, "PCBOARD.SYS", fuzz::text_of(data, size), {.kind = drop_pcb12});
    drop_fuzz::require(code == (size < 128 ? 100 : 0));
    if (code == 0) drop_fuzz::require(door.minutes_left >= 0 && door.minutes_left <= 255);
    return 0;
}
