/*
 * Fills the global door record from the sysop's control file. Defaults go in first, then the
 * command line is parsed, then the file is read line by line, and last the logon override is
 * applied. Each line that is no comment is split into a ControlLine, whose keyword picks the field
 * to set, so a later line replaces an earlier one for the same field. A bad BBSTYPE or STATUS, or
 * no file to open, ends the program through fail_setup.
 */
#include "door/setup/control_file.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "door/setup/command_line.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_file.h"
#include "door/setup/setup_text.h"
#include "runtime/files.h"
#include "runtime/host_path.h"
#include "runtime/upper_case.h"

namespace {

using Word = rt::CountedString<80>;

// One line of the file as the keyword table sees it.
struct ControlLine {
    Word keyword;  // upper-cased
    Word value1;   // upper-cased
    Word value2;   // upper-cased
    Word rest;     // after the keyword, spaces trimmed at both ends, case kept
};

// The second character counts too, so both ";note" and " ;note" are skipped. A semicolon further
// along is ordinary text: "BBSNAME A;B" is still read.
bool is_comment(std::string_view line) { return line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';'); }

// Only the space separates words: a tab belongs to the word it stands in.
std::string_view trim_spaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    // Text of spaces alone has no first character to start from, and substr would throw on npos.
    // Past this test find_last_not_of is sure to find something.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// False for a line that holds no word.
bool split_line(std::string_view line, ControlLine& out) {
    // Words the line lacks stay empty views, so a lone keyword such as COLOR gives empty values
    // instead of those of the line before.
    std::array<std::string_view, 3> words{};
    size_t found = 0;
    size_t keyword_end = 0;
    for (size_t i = 0; i < line.size() && found < words.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        // The last word has no space after it; the minimum turns npos into the end of the line.
        const size_t end = std::min(line.find(' ', i), line.size());
        words[found++] = line.substr(i, end - i);
        if (found == 1) keyword_end = end;
        i = end;
    }
    if (found == 0) return false;
    out.keyword = rt::upper_case(Word(words[0]));
    out.value1 = rt::upper_case(Word(words[1]));
    out.value2 = rt::upper_case(Word(words[2]));
    // Taken from the line itself, not from the three words, so it keeps case, inner spaces and any
    // further words. "BBSNAME The Quillhaven BBS" gives value1 "THE", value2 "QUILLHAVEN" and rest
    // "The Quillhaven BBS".
    out.rest = trim_spaces(line.substr(keyword_end));
    return true;
}

// Lines before a bad value keep their effect; nothing after it is read.
[[noreturn]] void invalid_parameter(rt::TextFile& file, const ControlLine& line) {
    // Closed first, because control does not come back from fail_setup.
    rt::close(file);
    fail_setup("Invalid parameter", "the control file " + rt::host_path(file.name) + " has a bad value in \"" +
                                        line.keyword.str() + " " + line.rest.str() + "\"; correct that line");
}

void set_port(size_t index, const ControlLine& line) {
    // The file gives the base without the dollar sign added here: "PORT1 3F8 4" passes "$3F8" and
    // "4" to setup_number and fills index 0.
    door.port_base[index] = static_cast<uint16_t>(setup_number("$" + line.value1.str()));
    door.port_irq[index] = static_cast<uint8_t>(setup_number(line.value2.view()));
}

// Keywords and ON or OFF match in any case, since split_line has upper-cased them. Names and the
// pause code come from rest, where the case is kept.
void apply_line(const ControlLine& line, rt::TextFile& file) {
    const std::string_view keyword = line.keyword.view();
    const std::string_view value = line.value1.view();
    if (keyword == "SYSOPFIRST") {
        door.sysop_first = line.rest;
    } else if (keyword == "SYSOPLAST") {
        door.sysop_last = line.rest;
    } else if (keyword == "BBSNAME") {
        door.bbs_name = line.rest;
    } else if (keyword == "BBSTYPE") {
        DropFileKind kind{};
        // The kind goes through a local variable, so door.drop_kind changes only once the name is
        // known.
        if (!drop_kind_named(value, kind)) invalid_parameter(file, line);
        door.drop_kind = kind;
    } else if (keyword == "STATUS") {
        if (value == "ON") {
            door.status_enabled = true;
        } else if (value == "OFF") {
            door.status_enabled = false;
        } else {
            invalid_parameter(file, line);
        }
    } else if (keyword == "DIGI") {
        // The keyword alone sets the flag; a value after it is ignored, and no keyword clears it
        // again.
        door.use_digi = true;
    } else if (keyword == "FOSSIL") {
        door.use_fossil = true;
    } else if (keyword == "XFOSSIL") {
        door.use_fossil = true;
        door.fossil_preset = true;
    } else if (keyword == "LOCKBAUD") {
        door.locked_speed = setup_number(value);
    } else if (keyword == "PORT1") {
        set_port(0, line);
    } else if (keyword == "PORT2") {
        set_port(1, line);
    } else if (keyword == "PORT3") {
        set_port(2, line);
    } else if (keyword == "PORT4") {
        set_port(3, line);
    } else if (keyword == "STATFORE") {
        door.stat_fore = static_cast<uint8_t>(setup_number(value));
    } else if (keyword == "STATBACK") {
        door.stat_back = static_cast<uint8_t>(setup_number(value));
    } else if (keyword == "MAXTIME") {
        door.max_minutes = static_cast<uint16_t>(setup_number(value));
    } else if (keyword == "COLOR") {
        door.local_color = true;
    } else if (keyword == "MONO") {
        door.local_color = false;
    } else if (keyword == "COLOR1") {
        door.color_code_one = true;
    } else if (keyword == "COMPORT") {
        door.com_port = static_cast<uint8_t>(setup_number(value));
    } else if (keyword == "PAUSECODE") {
        door.pause_code = line.rest;
    } else {
        // The handler takes no arguments, so the three extra fields must be filled before it is
        // called. With no handler set, an unknown keyword is no error.
        door.extra_keyword = line.keyword;
        door.extra_value = line.value1;
        door.extra_rest = line.rest;
        if (door.keyword_handler) door.keyword_handler();
    }
}

// Directory, base name (8 characters at most), the /M suffix, extension (the dot and 3 at
// most).
std::string file_name_with_suffix(std::string_view name) {
    // With the suffix "07", "C:\door\longname1.conf" becomes "C:\door\longname07.con": the base is
    // cut to 8 characters before the suffix goes in, and the extension to 4 with its dot.
    const size_t cut = name.find_last_of("\\/:");
    const size_t base_start = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string_view directory = name.substr(0, base_start);
    const std::string_view file = name.substr(base_start);
    // A name without a dot gets the file's length here, which makes the whole name the base and
    // leaves the extension empty.
    const size_t dot = std::min(file.find('.'), file.size());
    const std::string_view base = file.substr(0, std::min<size_t>(dot, 8));
    const std::string_view extension = file.substr(dot, 4);
    return std::string(directory) + std::string(base) + config_suffix.str() + std::string(extension);
}

void apply_logon_override() {
    switch (logon_override) {
        case LogonOverride::local_logon: door.drop_kind = drop_local; break;
        case LogonOverride::maintenance_run: door.drop_kind = drop_maintenance; break;
        case LogonOverride::none: break;
    }
}

}  // namespace

void set_control_file_defaults() {
    // Port addresses, IRQs, the COM port, the status colours and fossil_preset are not set here
    // and keep the values they had.
    door.max_minutes = 999;
    door.local_color = true;
    door.sysop_first = "JORVE";
    door.sysop_last = "MALTRY";
    door.bbs_name = "The Quillhaven BBS";
    door.pause_code = "@PAUSE@";
    door.drop_kind = drop_local;
    door.status_enabled = true;
    door.bios_video = false;
    door.color_code_one = false;
    door.keep_network_idle = false;
    door.local_screen_off = false;
    door.use_fossil = false;
    door.use_digi = false;
    door.locked_speed = 0;
}

void read_control_file(std::string_view name) {
    set_control_file_defaults();
    parse_command_line();

    // Built only after parse_command_line, which supplies the /M suffix. The fallback name
    // morvik.ctl is tried without it.
    const std::string file_name = file_name_with_suffix(name);
    rt::TextFile file;
    // Without a control file the door knows neither its BBS type nor its port: it cannot go
    // on to a drop file. It ends with 0, as every other end the toolkit chooses does, since
    // a BBS takes a non-zero exit of a door for a crash; the message is on the sysop's
    // screen.
    if (!open_setup_file(file, file_name) && !open_setup_file(file, "morvik.ctl"))
        fail_setup("Configuration file, " + file_name + ", is missing!",
                   "cannot open the control file " + rt::host_path_and_cause(file_name) +
                       "; start the door in the game's directory, or check the suffix given with /M");

    rt::Text line;
    ControlLine words;
    while (!rt::eof(file)) {
        rt::read_line(file, line);
        if (is_comment(line.view()) || !split_line(line.view(), words)) continue;
        apply_line(words, file);
    }
    rt::close(file);

    apply_logon_override();
}
