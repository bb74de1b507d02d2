// Writes the demo's stand-ins for the game's own files into a directory: users.dat with a
// dozen players, kv1.dat (the record screen's labels and key legend in ANSI colour) and
// kavro.cfg. They are not part of the three programs. With --old, users.dat has the
// previous layout, for trying convert on.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "editor/record/user_record.h"
#include "posix/start/shell_options.h"
#include "runtime/upper_case.h"
#include "tools/old_user_record.h"

namespace {

struct Player {
    const char* first;
    const char* last;
    const char* alias;
    char gender, preference, marital;
    const char* city;
    const char* state;
    uint16_t month, day, year;
    int32_t message_pointer;
};

const std::vector<Player> players = {
    {"MARTHA", "QUELLING", "Nightjar", 'F', 'S', 'M', "Duluth", "MN", 7, 4, 1995, 12},
    {"DESMOND", "ABERNATHY", "DeathRattle", 'M', 'S', 'S', "Tucson", "AZ", 11, 28, 1995, 0},
    {"PRISCILLA", "VOORHEES", "Lacewing", 'F', 'B', 'D', "Savannah", "GA", 2, 14, 1996, 41},
    {"TOBIAS", "KRENSHAW", "Gravel", 'M', 'G', 'S', "Spokane", "WA", 1, 9, 1996, 3},
    {"LORETTA", "MBEKI", "Sable", 'F', 'S', 'W', "Akron", "OH", 12, 31, 1995, 77},
    {"FRANKLIN", "OYELARAN", "Bandersnatch", 'M', 'S', 'M', "Bismarck", "ND", 6, 30, 1994, 5},
    {"GWENDOLYN", "ISHIKAWA", "Moth", 'F', 'G', 'S', "Provo", "UT", 3, 3, 1996, 19},
    {"RUDOLPH", "SZCZEPANSKI", "Crankshaft", 'M', 'B', 'D', "Scranton", "PA", 9, 17, 1995, 2},
    {"ODESSA", "FAIRWEATHER", "Quill", 'F', 'S', 'S', "Mobile", "AL", 10, 1, 1995, 0},
    {"IGNATIUS", "BALDWIN-ROSS", "Ig", 'M', 'S', 'M', "Cheyenne", "WY", 4, 22, 1995, 8},
    // Two players with letters outside the editor's choices and a message pointer of -1.
    {"HORTENSE", "LACROIX", "Pilgrim", 'X', '?', ' ', "Burlington", "VT", 8, 8, 1993, -1},
    {"AMBROSE", "TILLINGHAST", "Wendigo", 'M', 'S', 'S', "Flagstaff", "AZ", 1, 2, 1996, 130},
};

UserRecord make_record(const Player& p) {
    UserRecord r{};
    r.first_name = p.first;
    r.last_name = p.last;
    r.alias = p.alias;
    r.gender = p.gender;
    r.preference = p.preference;
    r.marital_status = p.marital;
    r.city = p.city;
    r.state = p.state;
    r.last_call_month.set(p.month);
    r.last_call_day.set(p.day);
    r.last_call_year.set(p.year);
    r.message_pointer.set(p.message_pointer);
    // The game's own fields, which the tools carry unchanged.
    r.last_call_extra.set(static_cast<uint16_t>(p.day * 3 + 1));
    for (int i = 0; i < 8; ++i) r.opaque_group[i] = static_cast<uint8_t>(p.alias[0] + i);
    r.opaque_byte_1 = 1;
    r.opaque_byte_2 = 2;
    r.opaque_word[0] = 0x34;
    r.opaque_word[1] = 0x12;
    return r;
}

// The same player in the previous layout: the fields it shares with the current one, and in
// the block that the current layout dropped (convert does not carry it) the message
// pointer's bytes, so that a conversion shows the pointer going to 0.
OldUserRecord make_old_record(const Player& p) {
    const UserRecord r = make_record(p);
    OldUserRecord old{};
    old.first_name = r.first_name;
    old.last_name = r.last_name;
    old.alias = r.alias;
    old.gender = r.gender;
    old.preference = r.preference;
    old.city = r.city;
    old.state = r.state;
    old.last_call_month = r.last_call_month;
    old.last_call_day = r.last_call_day;
    old.last_call_year = r.last_call_year;
    old.last_call_extra = r.last_call_extra;
    std::memcpy(old.opaque_group, r.opaque_group, sizeof old.opaque_group);
    old.opaque_byte_1 = r.opaque_byte_1;
    old.marital_status = r.marital_status;
    old.opaque_byte_2 = r.opaque_byte_2;
    std::memcpy(old.dropped_block, &r.message_pointer, sizeof old.dropped_block);
    std::memcpy(old.opaque_word, r.opaque_word, sizeof old.opaque_word);
    return old;
}

const std::string esc = "\x1b[";
const std::string frame = esc + "0;36m", label = esc + "0;1;32m", key = esc + "1;37m", title = esc + "1;33m";
const std::string vbar = "\xBA", hbar(77, '\xCD');

// A framed line of the record screen: 79 columns at most, so that no character lands in
// column 80, where a terminal would move to the next row at once.
std::string framed(const std::string& inside, size_t visible_width) {
    return frame + vbar + inside + std::string(77 - visible_width, ' ') + frame + vbar;
}

std::string field(char letter, const char* name) { return key + "[" + letter + "]" + label + " " + name; }

std::vector<std::string> screen_lines() {
    std::vector<std::string> lines;
    lines.push_back(esc + "0m" + esc + "2J" + frame + "\xC9" + hbar + "\xBB");
    lines.push_back(framed(title + " KAVRO USER EDITOR", 18));
    lines.push_back(frame + "\xCC" + hbar + "\xB9");
    // Values start in column 18 on the left and column 63 on the right.
    lines.push_back(framed(field('A', "First Name: "), 16));
    lines.push_back(framed(field('B', "Last Name : "), 16));
    lines.push_back(framed("", 0));
    lines.push_back(framed(field('C', "Alias     : ") + std::string(28, ' ') + field('D', "Last Call  : "), 61));
    lines.push_back(framed(field('E', "Preference: ") + std::string(28, ' ') + field('F', "Marital    : "), 61));
    lines.push_back(framed(field('G', "City      : ") + std::string(28, ' ') + field('H', "Gender     : "), 61));
    lines.push_back(framed(field('I', "State     : ") + std::string(28, ' ') + field('J', "Msg Pointer: "), 61));
    lines.push_back(frame + "\xC8" + hbar + "\xBC");
    lines.push_back(" " + key + "[,]" + label + " Previous   " + key + "[.]" + label + " Next   " + key + "[Y]" +
                    label + " Jump to   " + key + "[X]" + label + " Delete   " + key + "[Q]" + label + " Quit");
    // The command cursor waits in column 56 of this row.
    const std::string hint = " Letters A to J edit the field beside them.";
    lines.push_back(label + hint + std::string(46 - hint.size(), ' ') + key + "Command: ");
    return lines;
}

const char* control_file =
    "; Control file of the door toolkit, as the game ships it.\n"
    "SYSOPFIRST Jorve\n"
    "SYSOPLAST Maltry\n"
    "BBSNAME The Quillhaven BBS\n"
    "BBSTYPE LOCAL\n"
    "STATUS ON\n"
    "STATFORE 15\n"
    "STATBACK 1\n"
    "MAXTIME 120\n"
    "COLOR\n";

constexpr int cannot_create = 73;  // as sysexits has it

const std::vector<std::string> file_names = {"users.dat", "kv1.dat", "kavro.cfg"};

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return rt::upper_case(x) == rt::upper_case(y); });
}

// Our files already in the directory, under the names they have there: the programs find a
// file whatever the case of its name, so USERS.DAT is the game's users.dat.
std::map<std::string, std::string> files_there(const std::string& dir) {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        for (const std::string& ours : file_names)
            if (same_name(name, ours)) found[ours] = name;
    }
    return found;
}

// Mode 0660 whatever the umask, as the guide has the game's files: the BBS's group shares
// them, nobody else may even read them.
bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    using std::filesystem::perms;
    std::error_code error;
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::group_read | perms::group_write,
                                 error);
    return out && !error;
}

constexpr posix::ProgramShell shell{
    "[--force] [--old] [DIRECTORY]",
    "Writes the demo's stand-ins for the game's files into DIRECTORY (the current one when none\n"
    "is given): users.dat with a dozen players, the screen file kv1.dat and the control file\n"
    "kavro.cfg, for trying the Kavro sysop tools. A directory that has any of these files\n"
    "already is left alone (exit code 73) unless --force is given.\n"
    "\n"
    "  --force    overwrites users.dat, kv1.dat and kavro.cfg there\n"
    "  --old      writes users.dat in the previous layout (1066-byte records), for\n"
    "             trying kavro-convert on\n"
    "  -h, --help, -V, --version\n",
    "kavro-make-demo-data"};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered =
            posix::answer_shell_options(argc > 0 ? argv[0] : "", {argv + std::min(argc, 1), argv + argc}, shell))
        return *answered;
    std::string dir = ".";
    bool force = false;
    bool old_layout = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--force")
            force = true;
        else if (std::string_view(argv[i]) == "--old")
            old_layout = true;
        else
            dir = argv[i];
    }
    // A game directory's users.dat holds real players: the demo's stand-ins never take its
    // place unless asked to.
    std::map<std::string, std::string> names = files_there(dir);
    if (!names.empty() && !force) {
        std::string listed;
        for (const std::string& ours : file_names)
            if (names.contains(ours)) listed += (listed.empty() ? "" : ", ") + names[ours];
        std::cerr << "make_demo_data: " << dir << " already has " << listed
                  << "; nothing was written (--force overwrites them)\n";
        return cannot_create;
    }
    for (const std::string& ours : file_names) names.try_emplace(ours, ours);

    std::string users;
    for (const Player& p : players) {
        if (old_layout) {
            const OldUserRecord r = make_old_record(p);
            users.append(reinterpret_cast<const char*>(&r), sizeof r);
        } else {
            const UserRecord r = make_record(p);
            users.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
    }
    std::string screen;
    for (const std::string& line : screen_lines()) screen += line + "\r\n";
    std::string cfg;
    for (const char* c = control_file; *c; ++c) cfg += *c == '\n' ? std::string("\r\n") : std::string(1, *c);

    if (!write_file(dir + "/" + names["users.dat"], users) || !write_file(dir + "/" + names["kv1.dat"], screen) ||
        !write_file(dir + "/" + names["kavro.cfg"], cfg)) {
        std::cerr << "make_demo_data: cannot write into " << dir << "\n";
        return 1;
    }
    const char* written = old_layout ? " players of the previous layout, for kavro-convert, to " : " players to ";
    std::cout << "Wrote " << players.size() << written << dir << "/users.dat, and kv1.dat and kavro.cfg\n";
    return 0;
}
