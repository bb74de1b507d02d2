#include <cstddef>
#include <cstdint>
#include <string>

#include "door/setup/drop_readers.h"
#include "fuzz/drop_reader_fuzz.h"

// The first byte chooses the kind (3, 7 or 9), whether COLOR1 is set, and the node; the rest
// is the file, under the name the kind and node give.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t kinds[] = {drop_quick, drop_rbbs, drop_dorinfo1, drop_rbbs};
    const drop_fuzz::Setting setting{
        .kind = kinds[data[0] & 3], .node = static_cast<uint8_t>(data[0] >> 3), .color_code_one = (data[0] & 4) != 0};
    const std::string name = "DORINFO" + node_suffix(setting.kind == drop_dorinfo1 ? 1 : setting.node) + ".DEF";
    const int code = drop_fuzz::run_reader(read_dorinfo, name, fuzz::text_of(data + 1, size - 1), setting);
    drop_fuzz::require(code == 0);
    return 0;
}
