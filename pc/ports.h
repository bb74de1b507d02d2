#pragma once
#include <cstdint>

namespace pc {

// A device on the I/O port bus, answering the addresses it claimed.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t port_read(uint16_t address) = 0;
    virtual void port_write(uint16_t address, uint8_t value) = 0;
};

void claim_ports(uint16_t first, uint16_t count, PortDevice* device);
void release_ports(PortDevice* device);

// An unclaimed address reads as FFh and ignores writes, as an empty ISA bus does.
uint8_t port_in(uint16_t address);
void port_out(uint16_t address, uint8_t value);

void reset_ports();

}  // namespace pc
