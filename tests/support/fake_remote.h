#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace test {

// A caller on the line: registered as the internal driver, it keeps every byte the program
// sends and hands out the bytes a test queues as typed by the caller.
struct FakeRemote {
    std::string sent;
    std::deque<uint8_t> incoming;
    bool carrier = true;
    int carrier_tests = 0;
    int drop_carrier_after = -1;  // the carrier goes off once this many tests have seen it (-1: never)
    int ready_polls = 0;          // how often the program asked whether a byte is waiting

    void type(std::string_view bytes);
};

// Resets the dispatcher, makes a fresh fake the active internal driver and returns it.
FakeRemote& start_fake_remote();
FakeRemote& remote();

}  // namespace test
