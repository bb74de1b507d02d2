/*
 * Replaces the serial driver with a table of plain functions that share one file-wide state.
 * Because that state outlives a test, start_fake_remote clears it before registering the table;
 * the reference it returns stays valid but then shows the new caller.
 */
#include "tests/support/fake_remote.h"

#include "serial/dispatcher.h"

namespace test {
namespace {

FakeRemote current;

bool open(uint8_t) { return true; }
void set_speed(int32_t) {}
void send(uint8_t ch) { current.sent += static_cast<char>(ch); }

uint8_t receive() {
    if (current.incoming.empty()) return 0;
    const uint8_t ch = current.incoming.front();
    current.incoming.pop_front();
    return ch;
}

bool char_ready() {
    ++current.ready_polls;
    return !current.incoming.empty();
}

bool carrier() {
    ++current.carrier_tests;
    // With a limit of 2, tests 1 and 2 leave the carrier alone and test 3 turns it off.
    if (current.drop_carrier_after >= 0 && current.carrier_tests > current.drop_carrier_after) current.carrier = false;
    return current.carrier;
}

void drain() {}
void close(uint8_t) {}

const SerialDriver driver{open, set_speed, send, receive, char_ready, carrier, drain, close};

}  // namespace

void FakeRemote::type(std::string_view bytes) {
    for (char c : bytes) incoming.push_back(static_cast<uint8_t>(c));
}

FakeRemote& start_fake_remote() {
    current = FakeRemote{};
    serial_reset();
    serial_register_driver(driver_internal, &driver);
    return current;
}

FakeRemote& remote() { return current; }

}  // namespace test
