#include "posix/start/start_settings.h"

#include <cctype>
#include <iterator>
#include <string_view>

#include "pc/backend/failure_log.h"
#include "posix/settings/linux_settings.h"

namespace posix {
namespace {

using pc::backend::Multitasker;
using pc::backend::VideoAdapter;

// Counted in bytes: 255 pass, 256 are refused.
constexpr size_t max_fossil_id = 255;

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, so a char above 127 must pass
    // through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One row of a table that pairs a setting's spelling with its value. Names must be in lower case,
// because callers lower the user's text before looking it up and the comparison is exact.
template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

// The value named by `text`, from a table of choices; false when none has that name.
template <typename T, size_t N>
bool choose(const Choice<T> (&choices)[N], const std::string& text, T& value) {
    // `value` is written only on a match, so a failed lookup leaves the default that was there.
    for (const Choice<T>& c : choices) {
        if (c.name == text) {
            value = c.value;
            return true;
        }
    }
    return false;
}

template <typename T, size_t N>
std::string names_of(const Choice<T> (&choices)[N]) {
    std::string names;
    // The separator goes before every name but the first, in table order: for the multitaskers
    // "none|desqview|windows|os2|nt".
    for (const Choice<T>& c : choices) names += (names.empty() ? "" : "|") + std::string(c.name);
    return names;
}

constexpr Choice<Multitasker> multitaskers[] = {
    {"none", Multitasker::none}, {"desqview", Multitasker::desqview}, {"windows", Multitasker::windows},
    {"os2", Multitasker::os2},   {"nt", Multitasker::windows_nt},
};
constexpr Choice<bool> share_states[] = {{"installed", true}, {"none", false}};
constexpr Choice<bool> fossil_states[] = {{"none", false}, {"loaded", true}};
constexpr Choice<VideoAdapter> adapters[] = {
    {"vga", VideoAdapter::vga_color},
    {"vga-mono", VideoAdapter::vga_mono},
    {"cga", VideoAdapter::cga},
    {"mda", VideoAdapter::mda},
};

// "6.22": major 2-99, then one or two digits of hundredths ("6.2" is 6.20).
bool parse_dos_version(const std::string& text, uint8_t& major, uint8_t& minor) {
    const size_t dot = text.find('.');
    // One or two characters must stand before the dot: ".22" and "123.4" are refused. This also
    // keeps the major number at 99 or less, within uint8_t.
    if (dot == std::string::npos || dot == 0 || dot > 2) return false;
    const size_t minor_digits = text.size() - dot - 1;
    if (minor_digits < 1 || minor_digits > 2) return false;
    // std::stoi throws on text without a leading digit and would skip signs or blanks, so every
    // character but the dot is checked first. A second dot fails here too.
    for (size_t i = 0; i < text.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    const int whole = std::stoi(text.substr(0, dot));
    int hundredths = std::stoi(text.substr(dot + 1));
    // A single digit counts tenths: "6.2" gives 2, then 20, while "6.02" has two digits and stays
    // 2.
    if (minor_digits == 1) hundredths *= 10;
    if (whole < 2) return false;
    // Both results are written only after the last check, so a refused version leaves the defaults
    // alone.
    major = static_cast<uint8_t>(whole);
    minor = static_cast<uint8_t>(hundredths);
    return true;
}

// Decimal digits only, at most `max`.
bool parse_number(std::string_view text, uint32_t max, uint32_t& value) {
    // Five digits reach 99999 at most, so the sum below cannot overflow before it is compared with
    // `max`. Leading zeros count as digits: "000080" is refused.
    if (text.empty() || text.size() > 5) return false;
    // `value` changes even when the text is refused, so callers pass a local variable and copy it
    // only on success.
    value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value <= max;
}

// "[HOST:]PORT" of a tcp line. The port follows the last colon, so an IPv6 host may stand
// bare or in brackets. The empty text when understood, else what is wrong with it.
std::string parse_tcp_address(std::string_view address, LineSettings& line) {
    // A port with no colon before it, as in "tcp:2323", keeps this host.
    std::string_view host = "127.0.0.1";  // loopback unless told otherwise
    std::string_view port = address;
    if (const size_t colon = address.rfind(':'); colon != std::string_view::npos) {
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
        // "[::1]:2323" splits into "[::1]" and "2323", and the brackets come off here; the bare
        // "::1:2323" gives the same host and port.
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // Refuses ":2323", and "[]:2323" as well, since the brackets are gone by now. An empty
        // host does not fall back to loopback.
        if (host.empty()) return "has no host before the port";
    }
    uint32_t number = 0;
    // Port 0 is refused because TcpLine::listen would take it as any free port.
    if (!parse_number(port, 65535, number) || number == 0) return "has no port from 1 to 65535";
    line.kind = LineKind::tcp;
    // The view points into the caller's text; the assignment copies it into the line's own string.
    line.host = host;
    line.port = static_cast<uint16_t>(number);
    return "";
}

// An option of a line's wiring: what it decides (two options that decide the same thing
// cannot go together) and how.
struct LineOption {
    // `decides` is a plain key compared as text: two different options with the same key exclude
    // each other. `apply` is a bare function pointer, which lambdas without captures convert to,
    // so the table can be constexpr.
    std::string_view name;
    std::string_view decides;
    void (*apply)(LineOptions&);
};

// Names are in lower case, as the text is lowered before the search. An option that contradicts
// another must carry the same second field, as utf8 and cp437 do with "charset".
constexpr LineOption line_options[] = {
    {"telnet", "telnet", [](LineOptions& o) { o.telnet = true; }},
    {"utf8", "charset", [](LineOptions& o) { o.charset = Charset::utf8; }},
    {"cp437", "charset", [](LineOptions& o) { o.charset = Charset::cp437; }},
    {"delbs", "delbs", [](LineOptions& o) { o.delbs = true; }},
    {"nodelbs", "delbs", [](LineOptions& o) { o.delbs = false; }},
    {"clearhome", "clearhome", [](LineOptions& o) { o.clearhome = true; }},
    {"noclearhome", "clearhome", [](LineOptions& o) { o.clearhome = false; }},
};

// ",OPTION,OPTION...", in any order. The empty text when understood, else what is wrong.
std::string parse_line_options(std::string_view options, LineSettings& line) {
    const LineOption* given[std::size(line_options)] = {};
    size_t given_count = 0;
    for (;;) {
        const size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        const std::string name = lower(option);
        const LineOption* found = nullptr;
        for (const LineOption& o : line_options)
            if (o.name == name) found = &o;
        if (!found) return "has an unknown option \"" + shown_value(option) + "\"";
        bool again = false;
        for (size_t i = 0; i < given_count; ++i) {
            again = again || given[i] == found;
            if (given[i] != found && given[i]->decides == found->decides)
                return "has both \"" + std::string(given[i]->name) + "\" and \"" + name + "\"";
        }
        if (!again) given[given_count++] = found;
        found->apply(line.options);
        if (comma == std::string_view::npos) return "";
        options = options.substr(comma + 1);
    }
}

// "KIND[:WHERE][,OPTION...]". The empty text when understood, else what is wrong with it.
std::string parse_line(const std::string& value, LineSettings& line) {
    // The text is cut at the first comma before the colon is looked for: "fd:3,telnet" gives the
    // wiring "fd:3", the kind "fd" and the place "3". A device or link path therefore cannot
    // contain a comma.
    const size_t comma = value.find(',');
    const std::string_view wiring = std::string_view(value).substr(0, comma);
    const size_t colon = wiring.find(':');
    const bool has_where = colon != std::string_view::npos;
    const std::string_view where = has_where ? wiring.substr(colon + 1) : std::string_view();
    // Only the kind is lowered; a path in `where` keeps its case.
    const std::string kind = lower(wiring.substr(0, colon));
    // Starts from the defaults, so nothing of an earlier wiring or its options stays behind.
    line = LineSettings{};
    // A colon after "none" or "stdio" does not match these branches and ends in the list of
    // accepted forms below.
    if (kind == "none" && !has_where) {
        if (comma != std::string::npos) return "has options but no line";
        return "";
    }
    if (kind == "stdio" && !has_where) {
        line.kind = LineKind::stdio;
    } else if (kind == "fd" && has_where) {
        uint32_t fd = 0;
        if (!parse_number(where, 65535, fd)) return "has no descriptor number from 0 to 65535";
        line.kind = LineKind::fd;
        line.fd = static_cast<int>(fd);
    } else if (kind == "tcp" && has_where) {
        if (std::string wrong = parse_tcp_address(where, line); !wrong.empty()) return wrong;
    } else if ((kind == "tty" || kind == "pty") && has_where) {
        // Checked here because an empty `where` still counts as given: "tty:" has a colon but no
        // path.
        if (where.empty()) return kind == "tty" ? "has no device path" : "has no link path";
        line.kind = kind == "tty" ? LineKind::tty : LineKind::pty;
        line.path = where;
    } else {
        return "is not none, stdio, fd:N, tcp:[HOST:]PORT, tty:DEVICE or pty:LINK";
    }
    // The options are applied last, onto a line whose kind is already settled.
    if (comma == std::string::npos) return "";
    return parse_line_options(std::string_view(value).substr(comma + 1), line);
}

// What of the system a line takes for itself, so that no two lines take the same: the
// text that names it, or the empty text for a line that takes nothing another could.
std::string taken_by(const LineSettings& line) {
    // The text serves twice: shares() compares it to find a clash, and read_line_setting() puts it
    // into the message. Two lines on fd:3 both give "descriptor 3".
    switch (line.kind) {
        case LineKind::stdio: return "standard I/O";
        case LineKind::fd: return "descriptor " + std::to_string(line.fd);
        case LineKind::tty: return "the device " + line.path;
        case LineKind::pty: return "the link " + line.path;
        case LineKind::none:
        case LineKind::tcp: break;  // two listeners on one port: the second cannot bind
    }
    return "";
}

// Standard I/O is descriptors 0 and 1.
bool wired_to_standard_io(const LineSettings& line) {
    // Descriptor 2 does not count, so a line on fd:2 leaves standard I/O free.
    return line.kind == LineKind::stdio || (line.kind == LineKind::fd && line.fd <= 1);
}

// Stdio clashes with fd:0 and fd:1 although their texts differ, so that case is decided first.
// Otherwise equal texts clash: fd:0 and fd:1 may sit on two ports. The test for an empty text is
// needed because two tcp lines, or two unwired ones, would otherwise compare equal.
bool shares(const LineSettings& a, const LineSettings& b) {
    if (a.kind == LineKind::stdio || b.kind == LineKind::stdio)
        return wired_to_standard_io(a) && wired_to_standard_io(b);
    return !taken_by(a).empty() && taken_by(a) == taken_by(b);
}

// "loaded:N": N is the board model code the driver reports.
bool parse_digi(const std::string& text, pc::backend::MachineConfig& machine) {
    const std::string value = lower(text);
    if (value == "none" || value == "loaded") {
        // Plain "loaded" leaves the model at the value the configuration already had.
        machine.digi_loaded = value == "loaded";
        return true;
    }
    uint32_t model = 0;
    // The prefix is tested first, so skipping its 7 characters cannot run past the end. "loaded:"
    // alone leaves an empty number and is refused, and the machine is unchanged.
    if (!value.starts_with("loaded:") || !parse_number(std::string_view(value).substr(7), 255, model)) return false;
    machine.digi_loaded = true;
    machine.digi_model = static_cast<uint8_t>(model);
    return true;
}

// What is wrong with a setting's text: it is not what it should be.
std::string is_not(const std::string& text, const std::string& expected) {
    return "\"" + shown_value(text) + "\" is not " + expected;
}

template <typename T, size_t N>
std::string chosen(const Choice<T> (&choices)[N], const std::string& text, T& value) {
    return choose(choices, lower(text), value) ? "" : is_not(text, "one of " + names_of(choices));
}

// A setting of the machine the programs see: its variable, and how its text is read into
// the configuration; empty when it is understood, else what is wrong with it.
struct MachineSetting {
    const char* name;
    std::string (*read)(const std::string& text, pc::backend::MachineConfig& machine);
};

constexpr uint32_t max_lock_wait_seconds = 3600;

const MachineSetting machine_settings[] = {
    {"KAVRO_DOS",
     [](const std::string& text, pc::backend::MachineConfig& m) {
         return parse_dos_version(text, m.dos_major, m.dos_minor) ? "" : is_not(text, "a DOS version such as 6.22");
     }},
    {"KAVRO_MULTITASKER",
     [](const std::string& text, pc::backend::MachineConfig& m) { return chosen(multitaskers, text, m.multitasker); }},
    {"KAVRO_SHARE", [](const std::string& text,
                       pc::backend::MachineConfig& m) { return chosen(share_states, text, m.share_installed); }},
    {lock_wait_setting,
     [](const std::string& text, pc::backend::MachineConfig& m) {
         uint32_t seconds = 0;
         if (!parse_number(text, max_lock_wait_seconds, seconds))
             return is_not(text, "a number of seconds from 0 to 3600");
         m.lock_wait_ms = seconds * 1000;
         return std::string();
     }},
    {"KAVRO_VIDEO",
     [](const std::string& text, pc::backend::MachineConfig& m) { return chosen(adapters, text, m.video); }},
    {fossil_setting, [](const std::string& text,
                        pc::backend::MachineConfig& m) { return chosen(fossil_states, text, m.fossil_loaded); }},
    {"KAVRO_FOSSIL_ID",
     [](const std::string& text, pc::backend::MachineConfig& m) {
         // A driver's identification is a short text in its own memory.
         if (text.size() > max_fossil_id) return "longer than " + std::to_string(max_fossil_id) + " characters";
         m.fossil_id = text;
         return std::string();
     }},
    {digi_setting,
     [](const std::string& text, pc::backend::MachineConfig& m) {
         return parse_digi(text, m) ? "" : is_not(text, "none, loaded or loaded:N with a board model N from 0 to 255");
     }},
};

}  // namespace

std::string shown_value(std::string_view value) {
    return pc::backend::shown_text(value, pc::backend::shown_value_limit);
}

bool read_line_setting(const std::string& text, size_t com_index, std::array<LineSettings, 4>& lines,
                       std::string& error) {
    LineSettings line;
    if (const std::string wrong = parse_line(text, line); !wrong.empty()) {
        error = "\"" + shown_value(text) + "\" " + wrong;
        return false;
    }
    for (size_t other = 0; other < lines.size(); ++other) {
        if (other == com_index || !shares(line, lines[other])) continue;
        error = "\"" + shown_value(text) + "\" is " + taken_by(line) + ", which COM" + std::to_string(other + 1) +
                " already has";
        return false;
    }
    lines[com_index] = line;
    return true;
}

bool read_start_settings(const Environment& environment, bool stdin_is_terminal, bool stdout_is_terminal,
                         StartSettings& settings, std::string& error) {
    settings = StartSettings{};
    const auto value_of = [&environment](const char* name) {
        const char* value = environment(name);
        return std::string(value ? value : "");
    };
    const auto bad = [&error](const char* name, const std::string& value, const std::string& expected) {
        error = std::string(name) + ": " + is_not(value, expected);
        return false;
    };
    // First, so that a refused start is logged too.
    settings.failure_log = value_of("KAVRO_LOG");

    for (const MachineSetting& setting : machine_settings) {
        const std::string text = value_of(setting.name);
        if (text.empty()) continue;
        if (const std::string wrong = setting.read(text, settings.machine); !wrong.empty()) {
            error = std::string(setting.name) + ": " + wrong;
            return false;
        }
    }

    bool line_on_standard_io = false;
    for (size_t i = 0; i < settings.lines.size(); ++i) {
        const std::string name = line_setting(i);
        const std::string text = value_of(name.c_str());
        if (text.empty()) continue;
        if (!read_line_setting(text, i, settings.lines, error)) {
            error = name + ": " + error;
            return false;
        }
        line_on_standard_io = line_on_standard_io || wired_to_standard_io(settings.lines[i]);
    }

    const std::string console = value_of("KAVRO_CONSOLE");
    if (console.empty()) {
        // A BBS that runs the door on its caller's pty hands that pty over as standard I/O:
        // the sysop's screen must not be drawn there.
        if (stdin_is_terminal && stdout_is_terminal && !line_on_standard_io) {
            settings.console = ConsoleKind::terminal;
            settings.console_device = "/dev/tty";
        }
        settings.local_call_takes_standard_io = line_on_standard_io;
    } else if (lower(console) == "tty") {
        settings.console = ConsoleKind::terminal;
        settings.console_device = "/dev/tty";
    } else if (console.front() == '/') {
        settings.console = ConsoleKind::terminal;
        settings.console_device = console;
    } else if (lower(console).starts_with("pty:") && console.size() > 4) {
        settings.console = ConsoleKind::pty;
        settings.console_device = console.substr(4);
        // The sysop's screen is elsewhere, so a local call may have standard I/O's terminal.
        settings.local_call_takes_standard_io = true;
    } else if (lower(console) != "none") {
        return bad("KAVRO_CONSOLE", console, "tty, none, pty:LINK or a terminal device path");
    }
    for (const LineSettings& line : settings.lines) {
        if (settings.console != ConsoleKind::pty || line.kind != LineKind::pty || line.path != settings.console_device)
            continue;
        error = "KAVRO_CONSOLE: \"" + shown_value(console) + "\" is the link " + line.path +
                ", which a COM line already has";
        return false;
    }
    settings.console_term = value_of("KAVRO_CONSOLE_TERM");
    settings.terminal = value_of("TERM");

    // A drive letter in a DOS path (a drop path such as C:\BBS\NODE1) means the directory
    // the sysop names for it.
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const std::string name = drive_setting(drive);
        std::string root = value_of(name.c_str());
        if (root.empty()) continue;
        if (root.front() != '/') return bad(name.c_str(), root, "an absolute directory path");
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        settings.drive_roots[static_cast<size_t>(drive - 'A')] = root;
    }

    settings.keyboard = value_of("KAVRO_KEYBOARD");
    settings.screen_dump = value_of("KAVRO_SCREEN_DUMP");
    return true;
}

}  // namespace posix
