#pragma once
#include <string>

#include "pc/backend/line.h"

namespace pc::backend {

// Lines the host learns of only once the program runs: a BBS may name its caller's
// connection in the drop file, as the descriptor it started the door with, instead of in
// the host's settings.
class LineWiring {
public:
    virtual ~LineWiring() = default;
    // Wires COM port `com_index` (0 for COM1) to the inherited, connected descriptor, as the
    // host's own setting of a descriptor line (speaking telnet when asked) would. Null, with
    // why in `error`, when it cannot be had.
    virtual Line* wire_descriptor(int com_index, int descriptor, bool telnet, std::string& error) = 0;
};

}  // namespace pc::backend
