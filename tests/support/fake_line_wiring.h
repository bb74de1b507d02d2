#pragma once
#include <string>
#include <vector>

#include "pc/backend/line_wiring.h"
#include "tests/support/fake_line.h"

namespace test {

// The host's wiring of a line after the start: records what it was asked and hands out its
// own fake line, or refuses when told to.
class FakeLineWiring final : public pc::backend::LineWiring {
public:
    struct Request {
        int com_index;
        int descriptor;
        bool telnet;
        bool operator==(const Request&) const = default;
    };

    pc::backend::Line* wire_descriptor(int com_index, int descriptor, bool telnet, std::string& error) override;

    bool refuse = false;
    std::string refusal = "descriptor 7 is not open";  // the reason a refusal gives
    std::vector<Request> requests;
    FakeLine line;
};

}  // namespace test
