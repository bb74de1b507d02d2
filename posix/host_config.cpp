/*
 * Turns the KAVRO_* environment variables into a HostSettings, checking values on the way.
 * Variables are looked up through the caller's function, and an unset one counts the same as an
 * empty one. The first bad value ends the reading with a message in error; settings may then be
 * half filled and must not be used.
 */
#include "posix/host_config.h"

#include <cctype>
#include <string_view>

namespace posix {
namespace {

using pc::backend::Multitasker;
using pc::backend::VideoAdapter;

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char can
// hold.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One row of a table of accepted words. Names must be in lower case, because the callers lower the
// text and choose then compares exactly.
template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

// The value named by `text`, from a table of choices; false when none has that name.
template <typename T, size_t N>
bool choose(const Choice<T> (&choices)[N], const std::string& text, T& value) {
    for (const Choice<T>& c : choices) {
        if (c.name == text) {
            value = c.value;
            return true;
        }
    }
    return false;
}

// Lists the accepted words for an error message from the table that choose searches, so the two
// cannot drift apart. share_states gives "installed|none".
template <typename T, size_t N>
std::string names_of(const Choice<T> (&choices)[N]) {
    std::string names;
    for (const Choice<T>& c : choices) names += (names.empty() ? "" : "|") + std::string(c.name);
    return names;
}

constexpr Choice<Multitasker> multitaskers[] = {
    {"none", Multitasker::none},       {"desqview", Multitasker::desqview}, {"windows", Multitasker::windows},
    {"os2", Multitasker::os2},         {"nt", Multitasker::windows_nt},
};
constexpr Choice<bool> share_states[] = {{"installed", true}, {"none", false}};
constexpr Choice<VideoAdapter> adapters[] = {
    {"vga", VideoAdapter::vga_color}, {"vga-mono", VideoAdapter::vga_mono},
    {"cga", VideoAdapter::cga},       {"mda", VideoAdapter::mda},
};

// "6.22": major 2-99, then one or two digits of hundredths ("6.2" is 6.20).
bool parse_dos_version(const std::string& text, uint8_t& major, uint8_t& minor) {
    // The length limits here and below also keep stoi from overflowing: it never sees more than
    // two digits.
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 2) return false;
    const size_t minor_digits = text.size() - dot - 1;
    if (minor_digits < 1 || minor_digits > 2) return false;
    // Rejects signs, spaces and a second dot, which the length checks let through: "6.2." has two
    // characters after the first dot. It also ensures that stoi has digits to read and does not
    // throw.
    for (size_t i = 0; i < text.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    const int whole = std::stoi(text.substr(0, dot));
    int hundredths = std::stoi(text.substr(dot + 1));
    // A single digit counts tens, so "6.2" gives 20, while "6.02" stays 2.
    if (minor_digits == 1) hundredths *= 10;
    if (whole < 2) return false;
    // Both values are at most 99 and fit a byte. They are stored only once all checks have passed,
    // so a failed parse leaves the caller's values alone.
    major = static_cast<uint8_t>(whole);
    minor = static_cast<uint8_t>(hundredths);
    return true;
}

// A line wired to standard I/O carries a caller there: the sysop's screen must not.
bool line_on_stdio(const Environment& environment) {
    for (const char* name : {"KAVRO_COM1", "KAVRO_COM2", "KAVRO_COM3", "KAVRO_COM4"}) {
        const char* value = environment(name);
        if (value == nullptr) continue;
        const std::string line = lower(value);
        // Text after a comma is allowed, but a longer word such as "stdiox" does not count.
        if (line == "stdio" || line.starts_with("stdio,")) return true;
    }
    return false;
}

}  // namespace

bool read_host_settings(const Environment& environment, bool stdin_is_terminal, bool stdout_is_terminal,
                        HostSettings& settings, std::string& error) {
    settings = HostSettings{};
    const auto value_of = [&environment](const char* name) {
        const char* value = environment(name);
        return std::string(value ? value : "");
    };
    // Always returns false, so a failed check can report and leave in one statement. The value is
    // quoted as the user typed it, not lowered.
    const auto bad = [&error](const char* name, const std::string& value, const std::string& expected) {
        error = std::string(name) + ": \"" + value + "\" is not " + expected;
        return false;
    };

    if (const std::string dos = value_of("KAVRO_DOS"); !dos.empty()) {
        if (!parse_dos_version(dos, settings.machine.dos_major, settings.machine.dos_minor))
            return bad("KAVRO_DOS", dos, "a DOS version such as 6.22");
    }
    if (const std::string text = value_of("KAVRO_MULTITASKER"); !text.empty()) {
        if (!choose(multitaskers, lower(text), settings.machine.multitasker))
            return bad("KAVRO_MULTITASKER", text, "one of " + names_of(multitaskers));
    }
    if (const std::string text = value_of("KAVRO_SHARE"); !text.empty()) {
        if (!choose(share_states, lower(text), settings.machine.share_installed))
            return bad("KAVRO_SHARE", text, "one of " + names_of(share_states));
    }
    if (const std::string text = value_of("KAVRO_VIDEO"); !text.empty()) {
        if (!choose(adapters, lower(text), settings.machine.video))
            return bad("KAVRO_VIDEO", text, "one of " + names_of(adapters));
    }

    const std::string console = value_of("KAVRO_CONSOLE");
    if (console.empty()) {
        // With no explicit choice, the terminal is used only if both standard streams are one and
        // no line needs them. Asking for "tty" skips these tests.
        if (stdin_is_terminal && stdout_is_terminal && !line_on_stdio(environment)) {
            settings.console = ConsoleKind::terminal;
            settings.console_device = "/dev/tty";
        }
    } else if (lower(console) == "tty") {
        settings.console = ConsoleKind::terminal;
        settings.console_device = "/dev/tty";
    } else if (console.front() == '/') {
        // The path is kept as written, since device names are case-sensitive.
        settings.console = ConsoleKind::terminal;
        settings.console_device = console;
    } else if (lower(console) != "none") {
        return bad("KAVRO_CONSOLE", console, "tty, none or a terminal device path");
    }

    // A drive letter in a DOS path (a drop path such as C:\BBS\NODE1) means the directory
    // the sysop names for it.
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const std::string name = std::string("KAVRO_DRIVE_") + drive;
        std::string root = value_of(name.c_str());
        // The slot stays empty, and PosixFileSystem then fails names on that drive as an invalid
        // drive.
        if (root.empty()) continue;
        if (root.front() != '/') return bad(name.c_str(), root, "an absolute directory path");
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        // A is slot 0 and C slot 2, the index PosixFileSystem computes from the letter. Trailing
        // slashes are gone by now: "/srv/bbs//" is stored as "/srv/bbs", while "/" alone stays.
        settings.drive_roots[static_cast<size_t>(drive - 'A')] = root;
    }

    // Taken unchecked; a bad value shows up only when host_start or host_finish uses it.
    settings.keyboard = value_of("KAVRO_KEYBOARD");
    settings.screen_dump = value_of("KAVRO_SCREEN_DUMP");
    return true;
}

}  // namespace posix
