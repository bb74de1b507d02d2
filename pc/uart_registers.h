#pragma once
#include <cstdint>

// The registers of an 8250/16450/16550 UART, as offsets from its base address, and the bits
// that the driver and the machine's model both speak of.

namespace pc::uart {

constexpr uint16_t data_register = 0;  // receive buffer / transmit holding register
constexpr uint16_t divisor_low = 0;    // while DLAB is set
constexpr uint16_t interrupt_enable = 1;
constexpr uint16_t divisor_high = 1;  // while DLAB is set
constexpr uint16_t interrupt_id = 2;  // read
constexpr uint16_t fifo_control = 2;  // write
constexpr uint16_t line_control = 3;
constexpr uint16_t modem_control = 4;
constexpr uint16_t line_status = 5;
constexpr uint16_t modem_status = 6;
constexpr uint16_t scratch = 7;
constexpr uint16_t register_count = 8;

constexpr uint8_t ier_received = 0x01, ier_transmit_empty = 0x02, ier_line_status = 0x04, ier_modem_status = 0x08;

constexpr uint8_t iir_none_pending = 0x01;
constexpr uint8_t iir_modem_status = 0x00, iir_transmit_empty = 0x02, iir_received = 0x04, iir_line_status = 0x06,
                  iir_timeout = 0x0C;
constexpr uint8_t iir_fifo_bits = 0xC0;  // set in every value while the FIFOs are on

constexpr uint8_t fcr_enable = 0x01, fcr_clear_receive = 0x02, fcr_clear_transmit = 0x04;

constexpr uint8_t lcr_dlab = 0x80;

constexpr uint8_t mcr_dtr = 0x01, mcr_rts = 0x02, mcr_out2 = 0x08;
constexpr uint8_t mcr_bits = 0x1F;

constexpr uint8_t lsr_data_ready = 0x01, lsr_overrun = 0x02, lsr_thr_empty = 0x20, lsr_transmitter_empty = 0x40;

constexpr uint8_t msr_delta_cts = 0x01, msr_delta_dsr = 0x02, msr_delta_dcd = 0x08;
constexpr uint8_t msr_cts = 0x10, msr_dsr = 0x20, msr_dcd = 0x80;

constexpr uint32_t clock_rate = 115200;  // bits per second at divisor 1

}  // namespace pc::uart
