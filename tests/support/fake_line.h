#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend/line.h"

namespace test {

// A line whose far side the test plays: carrier and CTS switches, bytes queued to arrive,
// a record of what was sent, and a write side that can refuse everything. The caller can
// hang up at a moment the test names, and the line counts how often it is asked for its
// carrier.
class FakeLine final : public pc::backend::Line {
public:
    bool carrier() override;
    bool clear_to_send() override { return cts_on; }
    size_t read(uint8_t* buffer, size_t max) override;
    size_t write(const uint8_t* data, size_t count) override;
    void set_speed(uint32_t bits_per_second) override { speeds.push_back(bits_per_second); }
    void set_dtr(bool on) override { dtr_changes.push_back(on); }

    void arrive(std::string_view bytes);

    bool carrier_on = true;
    // Asked at every carrier query while the carrier is on: true hangs up for good.
    std::function<bool()> hangs_up_when;
    int carrier_queries = 0;
    bool cts_on = true;
    bool full = false;  // the write side takes nothing
    std::deque<uint8_t> incoming;
    std::string written;
    std::vector<uint32_t> speeds;
    std::vector<bool> dtr_changes;
};

}  // namespace test
