/*
 * Sends each port read or write to the device that claimed the address, looked up in one shared
 * list of ranges. Interrupts are delivered only after the device has acted, so a request raised by
 * the access can be taken up straight away.
 */
#include "pc/ports.h"

#include <vector>

#include "pc/interrupts.h"

namespace pc {
namespace {

struct Claim {
    uint16_t first;
    uint16_t count;
    // Not owned: the device must outlive its claim or be released first.
    PortDevice* device;
};
std::vector<Claim> claims;

PortDevice* device_at(uint16_t address) {
    // Where ranges overlap, the earliest claim wins.
    for (const Claim& c : claims)
        if (address >= c.first && address - c.first < c.count) return c.device;
    return nullptr;
}

}  // namespace

void claim_ports(uint16_t first, uint16_t count, PortDevice* device) { claims.push_back({first, count, device}); }

void release_ports(PortDevice* device) {
    std::erase_if(claims, [device](const Claim& c) { return c.device == device; });
}

uint8_t port_in(uint16_t address) {
    PortDevice* device = device_at(address);
    const uint8_t value = device ? device->port_read(address) : 0xFF;
    deliver_interrupts();
    return value;
}

void port_out(uint16_t address, uint8_t value) {
    if (PortDevice* device = device_at(address)) device->port_write(address, value);
    deliver_interrupts();
}

void reset_ports() { claims.clear(); }

}  // namespace pc
