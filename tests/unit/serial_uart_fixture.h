#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "pc/ports.h"
#include "pc/registers.h"
#include "serial/uart_driver.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"

// What the UART driver's tests share: the machine with a fake line behind each COM port, a
// UART that logs the driver's register traffic, and a handler for the driver to save.
namespace uart_driver_test {

constexpr uint16_t com1 = 0x3F8, com3 = 0x3E8;
constexpr uint16_t rbr = 0, ier = 1, iir = 2, fcr = 2, lcr = 3, mcr = 4, msr = 6;
constexpr uint16_t master_command = 0x20, master_mask = 0x21, slave_command = 0xA0, slave_mask = 0xA1;
constexpr uint16_t recorder_base = 0x300, second_recorder_base = 0x310;

inline std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

inline std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
    return s;
}

// A UART that keeps what is written to it and logs every access by register offset:
// "r5" a read of the line status, "w4:0B" a write of 0Bh to the modem control. The
// identification register answers from a script, then with its default.
class RecordingUart final : public pc::PortDevice {
public:
    RecordingUart(uint16_t base, std::string tag, std::vector<std::string>& log)
        : base_(base), tag_(std::move(tag)), log_(log) {
        pc::claim_ports(base_, 8, this);
    }
    ~RecordingUart() override { pc::release_ports(this); }

    uint8_t port_read(uint16_t address) override {
        const auto offset = static_cast<uint16_t>(address - base_);
        log_.push_back(tag_ + "r" + std::to_string(offset));
        if (offset == iir) {
            if (iir_script.empty()) return iir_default;
            const uint8_t id = iir_script.front();
            iir_script.pop_front();
            return id;
        }
        if (offset <= 1 && (regs[lcr] & 0x80)) return divisor[offset];
        return regs[offset];
    }

    void port_write(uint16_t address, uint8_t value) override {
        const auto offset = static_cast<uint16_t>(address - base_);
        log_.push_back(tag_ + "w" + std::to_string(offset) + ":" + hex(value));
        if (offset <= 1 && (regs[lcr] & 0x80))
            divisor[offset] = value;
        else
            regs[offset] = value;
    }

    std::array<uint8_t, 8> regs{};
    std::array<uint8_t, 2> divisor{};
    std::deque<uint8_t> iir_script;
    uint8_t iir_default = 0x01;  // nothing pending

private:
    uint16_t base_;
    std::string tag_;
    std::vector<std::string>& log_;
};

// The handler a vector held before the driver took it, which the driver must give back.
inline int previous_handler_runs = 0;
inline void previous_handler(pc::Registers&) { ++previous_handler_runs; }

// A fresh machine with the driver at its start: every port closed, the default port table.
class UartTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (test::FakeLine& l : lines) l = test::FakeLine{};
        test::start_test_machine({}, nullptr, {&lines[0], &lines[1], &lines[2], &lines[3]});
        uart_reset();
        log.clear();
        previous_handler_runs = 0;
    }

    std::array<test::FakeLine, 4> lines;
    std::vector<std::string> log;
};

}  // namespace uart_driver_test
