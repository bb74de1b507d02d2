/*
 * Turns words from the command line and the drop files into numbers and names, and ends a start
 * that cannot go on. The failure calls are layered: fail_drop_file builds the reason, fail_setup
 * shows the text, and the program halts only after the two-second wait, while the sysop can still
 * read the screen.
 */
#include "door/setup/setup_text.h"

#include "door/setup/door_state.h"
#include "pc/host.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/host_path.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t setup_number(std::string_view word) {
    size_t i = 0;
    while (i < word.size() && word[i] == ' ') ++i;
    bool negative = false;
    // The sign comes before the "$", so "-$10" gives -16, while "$-10" gives 0.
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    uint32_t base = 10;
    if (i < word.size() && word[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == word.size()) return 0;
    uint32_t value = 0;  // unsigned, so that an overlong number wraps instead of overflowing
    for (; i < word.size(); ++i) {
        const int d = base == 16 ? hex_digit(word[i]) : (word[i] >= '0' && word[i] <= '9' ? word[i] - '0' : -1);
        // One bad character discards the digits before it: "2400 " gives 0, which is why
        // read_pcboard_new trims its speed field first.
        if (d < 0) return 0;
        value = value * base + static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

SplitName split_name(std::string_view text, bool nul_separates) {
    SplitName name;
    bool in_last = false;
    for (char c : text) {
        if (c == ' ' || (nul_separates && c == '\0')) {
            in_last = true;
            // in_last stays set, so later spaces vanish: "MARY ANN LEE" gives "MARY" and "ANNLEE",
            // and a leading space leaves the first name empty.
            continue;
        }
        (in_last ? name.last : name.first) += c;
    }
    return name;
}

bool open_setup_file(rt::TextFile& file, std::string_view name) {
    rt::assign(file, name);
    file.lf_ends_line = true;
    return rt::try_reset(file, 0) == 0;
}

void show_setup_error(std::string_view text) {
    rt::console_write("\a\a");
    rt::console_write_line("ERROR: " + std::string(text));
    rt::console_write("\a\a");
    pc::delay_ms(2000);
}

void fail_setup(std::string_view text, std::string_view reason) {
    show_setup_error(text);
    rt::halt_with_reason(0, reason);
}

void fail_drop_file(std::string_view text, std::string_view name) {
    fail_setup(text,
               "cannot open the drop file " + rt::host_path_and_cause(door.drop_path.str() + std::string(name)) +
                   "; check that the BBS writes it there (/P names the directory) and BBSTYPE in the control file");
}
