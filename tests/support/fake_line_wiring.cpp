/*
 * Logs each wiring request before answering it, so refused requests are recorded too; only a
 * refusal sets error.
 */
#include "tests/support/fake_line_wiring.h"

namespace test {

pc::backend::Line* FakeLineWiring::wire_descriptor(int com_index, int descriptor, bool telnet, std::string& error) {
    requests.push_back({com_index, descriptor, telnet});
    if (!refuse) return &line;
    error = refusal;
    return nullptr;
}

}  // namespace test
