#pragma once
#include <cstdint>

// The ports of the two 8259 interrupt controllers of an AT and what the serial driver and
// the machine's model both speak of.

namespace pc::pic {

constexpr uint16_t master_command = 0x20, master_mask = 0x21;  // IRQ 0-7
constexpr uint16_t slave_command = 0xA0, slave_mask = 0xA1;    // IRQ 8-15
constexpr uint8_t cascade_irq = 2;                             // the master's input from the slave
constexpr uint8_t non_specific_eoi = 0x20;
// Where the BIOS puts the controllers' vectors.
constexpr uint8_t master_vector_base = 0x08, slave_vector_base = 0x70;

}  // namespace pc::pic
