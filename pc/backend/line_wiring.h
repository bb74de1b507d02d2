#pragma once
#include "pc/backend/line.h"

namespace pc::backend {

// Lines the host learns of only once the program runs: a BBS may name its caller's
// connection in the drop file, as the descriptor it started the door with, instead of in
// the host's settings.
class LineWiring {
public:
    virtual ~LineWiring() = default;
    // Wires COM port `com_index` (0 for COM1) to the inherited, connected descriptor, as the
    // host's own setting of a descriptor line (speaking telnet when asked) would. Null when
    // it cannot be had; the host then tells the sysop why in one line, as it does for a line
    // of its settings.
    virtual Line* wire_descriptor(int com_index, int descriptor, bool telnet) = 0;
};

}  // namespace pc::backend
