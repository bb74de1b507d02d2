#pragma once
#include <array>
#include <cstdint>

#include "pc/registers.h"

// The toolkit's own interrupt-driven driver for 8250/16450/16550 UARTs: two rings per port
// between the program and the interrupt handler. Ports are numbered 1 to 4.

// The port table (index 0 is port 1), filled by the dispatcher's serial_install_ports.
extern std::array<uint16_t, 4> uart_base;
extern std::array<uint8_t, 4> uart_irq;

// The driver's start: all ports closed, rings empty, default port table, nothing hooked.
void uart_reset();

bool uart_open(uint8_t port, uint16_t rx_size, uint16_t tx_size);
void uart_set_line(uint8_t port, int32_t speed, uint8_t data_bits, char parity, uint8_t stop_bits);
void uart_close(uint8_t port);
void uart_close_all();
void uart_reset_rings(uint8_t port, char which);  // 'I' receive, 'O' transmit, 'B' both

uint8_t uart_read(uint8_t port);  // 0 when the receive ring is empty
void uart_write_wait(uint8_t port, uint8_t ch);
uint16_t uart_buffer_left(uint8_t port);
void uart_drain(uint8_t port);

bool uart_carrier(uint8_t port);
bool uart_cts_off(uint8_t port);
bool uart_tx_busy(uint8_t port);

// The handler installed on the port's IRQ vector.
void uart_interrupt(pc::Registers& regs);
