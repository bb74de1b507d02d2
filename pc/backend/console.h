#pragma once
#include <cstdint>

namespace pc::backend {

// What the console needs to draw: the 80 x 25 text cells as the adapter holds them
// (character byte, then attribute byte), and the hardware cursor.
struct ScreenView {
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    const uint8_t* cells = nullptr;  // rows * columns * 2 bytes
    int cursor_col = 0;              // 0-based
    int cursor_row = 0;              // 0-based
    bool cursor_visible = true;
};

// The sysop's screen and keyboard.
class Console {
public:
    virtual ~Console() = default;
    // Bring the sysop's view up to date with the screen; cheap when nothing changed.
    virtual void present(const ScreenView& screen) = 0;
    // A key typed since the last call, as a BIOS key word (scan code high, character low).
    // Never blocks; answers from what the last wait gathered.
    virtual bool next_key(uint16_t& key_word) = 0;
    virtual void beep() = 0;
    // Whether anybody can type on it: false when no key can ever come (a console without a
    // keyboard), so that a program that needs the sysop's answer does not wait for one.
    virtual bool can_type() const = 0;
};

}  // namespace pc::backend
