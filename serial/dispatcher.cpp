#include "serial/dispatcher.h"

#include <array>

#include "door/setup/door_state.h"
#include "pc/com_ports.h"
#include "pc/host.h"
#include "runtime/upper_case.h"
#include "serial/digi.h"
#include "serial/fossil.h"
#include "serial/uart_driver.h"

ComDriver active_driver = driver_internal;
uint8_t selected_port = 1;
bool serial_open_ok = false;
bool bnu_fossil = false;
uint16_t rx_buffer_size = 2048;
uint16_t tx_buffer_size = 2048;

namespace {

// The per-driver column of each operation, waits included.
struct SerialDriver {
    bool (*open)(uint8_t port);
    void (*set_speed)(int32_t speed);
    void (*send)(uint8_t ch);
    uint8_t (*receive)();
    bool (*char_ready)();
    bool (*carrier)();
    void (*drain)();
    void (*close)(uint8_t port);
};

// The drivers number their ports from 0; port 0 wraps to FFFFh, as the 16-bit register does.
uint16_t zero_based(uint8_t port) { return static_cast<uint16_t>(port - 1); }

// FOSSIL column. With the preset option the BBS has set the port up already and it stays
// as the BBS left it: no initialisation, no speed.
bool fossil_open(uint8_t port) {
    fossil_port = zero_based(port);
    if (door.fossil_preset) {
        fossil_purge_output();
        fossil_purge_input();
        return true;
    }
    fossil_deinit();
    return fossil_init();
}

void fossil_speed(int32_t speed) {
    if (door.fossil_preset) return;
    if (bnu_fossil)
        fossil_set_speed_bnu(speed);
    else
        fossil_set_speed(speed);
}

uint8_t fossil_take() {
    uint8_t ch = 0;
    fossil_receive(ch);
    return ch;
}

void fossil_close(uint8_t) { fossil_deinit(); }

const SerialDriver fossil_driver{fossil_open,       fossil_speed,   fossil_send,         fossil_take,
                                 fossil_char_ready, fossil_carrier, fossil_flush_output, fossil_close};

// Internal column.
bool internal_open(uint8_t port) {
    uart_close_all();
    return uart_open(port, rx_buffer_size, tx_buffer_size);
}

void internal_speed(int32_t speed) { uart_set_line(selected_port, speed, 8, 'N', 1); }

// A character goes into the transmit ring only when the UART can take it; a caller who
// hangs up meanwhile loses it.
void internal_send(uint8_t ch) {
    while (uart_cts_off(selected_port) || uart_tx_busy(selected_port)) {
        if (!serial_carrier()) return;
        pc::idle_wait();
    }
    uart_write_wait(selected_port, ch);
}

uint8_t internal_receive() { return uart_read(selected_port); }

// A full ring has no room left, yet it holds characters.
bool internal_char_ready() { return uart_buffer_left(selected_port) != rx_buffer_size; }

bool internal_carrier() { return uart_carrier(selected_port); }
void internal_drain() { uart_drain(selected_port); }

const SerialDriver internal_driver{internal_open,       internal_speed,   internal_send,  internal_receive,
                                   internal_char_ready, internal_carrier, internal_drain, uart_close};

// Digi column. The carrier test refreshes the transmitter flag, so it is what the wait polls.
bool digi_open_port(uint8_t port) {
    digi_port = zero_based(port);
    return digi_open();
}

void digi_speed(int32_t) { digi_set_speed(); }

void digi_send_when_ready(uint8_t ch) {
    while (!digi_tx_ready) {
        if (!serial_carrier()) return;
        if (!digi_tx_ready) pc::idle_wait();
    }
    digi_send(ch);
}

uint8_t digi_take() {
    uint8_t ch = 0;
    digi_receive(ch);
    return ch;
}

void digi_close_port(uint8_t) { digi_close(); }

const SerialDriver digi_driver{digi_open_port,  digi_speed,   digi_send_when_ready, digi_take,
                               digi_char_ready, digi_carrier, digi_flush_output,    digi_close_port};

// By ComDriver value; 2 is no driver.
constexpr std::array<const SerialDriver*, 4> drivers{&fossil_driver, &internal_driver, nullptr, &digi_driver};

const SerialDriver* active() { return drivers[active_driver]; }

}  // namespace

void serial_reset() {
    active_driver = driver_internal;
    selected_port = 1;
    serial_open_ok = false;
    bnu_fossil = false;
    rx_buffer_size = 2048;
    tx_buffer_size = 2048;
    uart_reset();
    fossil_reset();
    digi_reset();
}

// The identification is asked before any open, so on FOSSIL port 0.
void serial_select_fossil(rt::Text& identification) {
    active_driver = driver_fossil;
    fossil_driver_info(identification);
    if (rt::upper_case(identification).view().find("BNU") != std::string_view::npos) bnu_fossil = true;
}

void serial_select_digi(rt::Text& identification) {
    active_driver = driver_digi;
    digi_identify(identification);
}

void serial_select_internal() { active_driver = driver_internal; }

void serial_open(uint8_t port) {
    selected_port = port;
    serial_open_ok = active() && active()->open(port);
}

void serial_set_speed(int32_t speed) {
    if (active()) active()->set_speed(speed);
}

void serial_default_ports(std::array<uint16_t, 4>& base, std::array<uint8_t, 4>& irq) {
    base = pc::com_port_base;
    irq = pc::com_port_irq;
}

void serial_install_ports(const std::array<uint16_t, 4>& base, const std::array<uint8_t, 4>& irq) {
    uart_base = base;
    uart_irq = irq;
}

void door_open_port() {
    serial_open(door.com_port);
    serial_set_speed(door.locked_speed != 0 ? door.locked_speed : door.connect_speed);
    door.port_open = true;
}

// Without a driver there is no line, and so no carrier.
bool serial_carrier() { return active() && active()->carrier(); }

void serial_send(uint8_t ch) {
    if (active()) active()->send(ch);
}

bool serial_char_ready() { return active() && active()->char_ready(); }

uint8_t serial_receive() { return active() ? active()->receive() : 0; }

void serial_drain() {
    if (active()) active()->drain();
}

void serial_close(uint8_t port) {
    if (active()) active()->close(port);
}
