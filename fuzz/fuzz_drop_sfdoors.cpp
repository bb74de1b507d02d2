#include <cstddef>
#include <cstdint>

#include "door/setup/drop_readers.h"
#include "fuzz/drop_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int code =
        drop_fuzz::run_reader(read_sfdoors, "SFDOORS.DAT", fuzz::text_of(data, size), {.kind = drop_spitfire});
    drop_fuzz::require(code == 0);  // a text file always reads to its end
    return 0;
}
