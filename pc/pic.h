#pragma once
#include <cstdint>

namespace pc {

// The two 8259 interrupt controllers of an AT: master at 20h/21h (IRQ 0-7), slave at
// A0h/A1h (IRQ 8-15) cascaded on the master's IRQ 2. Inputs are edge-triggered.

// Sets the level of an IRQ input line (0-15 but 2, the cascade); a rising edge makes the
// request pending.
void pic_set_line(uint8_t irq, bool level);
inline void pic_raise(uint8_t irq) { pic_set_line(irq, true); }
inline void pic_lower(uint8_t irq) { pic_set_line(irq, false); }

// Used by the CPU: the vector of the highest-priority request that may be delivered now
// (marking it in service), or -1 when none may.
int pic_acknowledge();

void reset_pic();  // as the BIOS leaves them: vectors 08h and 70h, serial IRQs masked

}  // namespace pc
