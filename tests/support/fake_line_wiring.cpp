#include "tests/support/fake_line_wiring.h"

namespace test {

pc::backend::Line* FakeLineWiring::wire_descriptor(int com_index, int descriptor, bool telnet) {
    requests.push_back({com_index, descriptor, telnet});
    return refuse ? nullptr : &line;
}

}  // namespace test
