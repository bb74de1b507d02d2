#include "tools/maint_main.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "editor/record/file_exists.h"
#include "editor/record/last_call.h"
#include "editor/record/user_file_replace.h"
#include "editor/record/user_record.h"
#include "pc/host.h"
#include "pc/interrupts.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/files.h"
#include "runtime/record_pass.h"
#include "runtime/shared_record_file.h"
#include "runtime/upper_case.h"
#include "tools/wait_seconds.h"

namespace {

constexpr int light_green = 10, light_red = 12, light_magenta = 13, yellow = 14, white = 15;
constexpr int16_t default_day_limit = 60;
constexpr int closing_pause_seconds = 3;
constexpr int usage_error = 64;

std::string account_line;  // put together anew for every player who goes

std::optional<int16_t> decimal_16(std::string_view digits) {
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    int32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 32767) return std::nullopt;
    return static_cast<int16_t>(value);
}

int32_t today() {
    pc::Registers r;
    r.ax.set_hi(0x2A);
    pc::intr(0x21, r);
    return day_number(r.dx.hi(), r.dx.lo(), r.cx.w);
}

// "Removing " + alias + "....", with its line break, cut at 255 characters like any text;
// put together in place, without a Text to clear first, since it is written for every
// player who goes.
void write_removal(std::string_view alias) {
    char line[rt::Text::capacity()];
    size_t length = 0;
    for (const std::string_view part : {std::string_view("Removing "), alias, std::string_view("....\r\n")}) {
        const size_t n = std::min(part.size(), sizeof line - length);
        std::memcpy(line + length, part.data(), n);
        length += n;
    }
    rt::console_write({line, length});
}

void write_line_in(int color, std::string_view text) {
    rt::text_color(color);
    rt::console_write_line(text);
}

bool absent_too_long(const UserRecord& r, int32_t today_number, int16_t day_limit) {
    const int32_t absence =
        today_number - day_number(r.last_call_month.get(), r.last_call_day.get(), r.last_call_year.get());
    return absence > day_limit;
}

// The run's account, a line as each player goes, for a log of the run: with the last call
// that sent them. The counts follow once the file says so; a run that fails ends without
// them, its users.dat as it was.
void record_player(std::string_view verb, const UserRecord& r) {
    account_line.assign(verb);
    account_line += ' ';
    account_line += r.alias.view();
    account_line += " (last call ";
    account_line += last_call_text(r);
    account_line += ')';
    pc::record_line(account_line);
}

void record_counts(std::string_view verb, uint32_t removed, uint32_t total) {
    pc::record_line(std::string(verb) + " " + std::to_string(removed) + " of " + std::to_string(total) + " players, " +
                    std::to_string(total - removed) + " stay");
}

void record_no_users() { pc::record_line("no users.dat: no users yet, nobody removed"); }

// Nobody else may have the user file while it is purged; a node that has it is waited for,
// for a while, and the use ends with the purge, before the closing pause.
void purge(int16_t day_limit) {
    rt::text_color(light_red);
    rt::SharedRecordFile users(user_file_name, user_record_size);
    const rt::LetGoOnLeaving held{users};
    // Another purge waited for may have removed everyone, and the file with them.
    if (!users.take(rt::UseKind::sole)) return record_no_users();
    const int32_t today_number = today();
    rt::text_color(yellow);
    uint32_t total = 0;
    // Up to 32,767 lines go by on the screen before anyone looks at it again.
    const rt::HeldConsoleOutput lines_at_once;
    // The players who stay go to Temp.Dat in file order, which then replaces the user file
    // in one step; when nobody stays, no user file is left.
    const uint32_t kept = replace_user_file(users, "Users.Dat", "Temp.Dat", [&](const UserRecord& r, uint32_t) {
        ++total;
        if (!absent_too_long(r, today_number, day_limit)) return true;
        write_removal(r.alias);
        record_player("removing", r);
        return false;
    });
    users.close();
    record_counts("removed", total - kept, total);
}

// The same judgement as a purge's, on the file as it is, which nothing changes: the file is
// shared with the nodes, as they share it with each other.
void list_purge(int16_t day_limit) {
    rt::SharedRecordFile users(user_file_name, user_record_size);
    const rt::LetGoOnLeaving held{users};
    if (!users.take(rt::UseKind::shared)) return record_no_users();
    const int32_t today_number = today();
    rt::RecordFile file;
    rt::assign(file, "Users.Dat");
    UserRecord spare;
    rt::RecordPass pass = rt::pass_reading(file, user_record_size, &spare);
    const uint32_t total = rt::file_size(file);
    uint32_t removed = 0;
    for (uint32_t n = 0; n < total; ++n) {
        const auto& r = *static_cast<const UserRecord*>(pass.next());
        if (!absent_too_long(r, today_number, day_limit)) continue;
        ++removed;
        record_player("would remove", r);
    }
    rt::close(file);
    users.close();
    record_counts("would remove", removed, total);
}

}  // namespace

std::optional<int16_t> scan_day_limit() {
    for (int i = 1; i <= rt::param_count(); ++i) {
        const rt::Text argument = rt::upper_case(rt::param_str(i));
        const std::string_view text = argument.view();
        if (!text.starts_with("/D")) continue;
        if (const std::optional<int16_t> days = decimal_16(text.substr(2))) return *days;
    }
    if (rt::param_count() > 0) return std::nullopt;
    return default_day_limit;
}

std::string day_limit_refusal() {
    std::string given;
    for (int i = 1; i <= rt::param_count(); ++i) given += " \"" + std::string(rt::param_str(i).view()) + "\"";
    return "no valid /D among the arguments" + given +
           ": the days are /D and a whole number in one argument, e.g. /D60 (-32768 to 32767); nothing was changed";
}

int32_t day_number(uint16_t month, uint16_t day, uint16_t year) {
    return 31 * int32_t{month} + 365 * int32_t{year} + int32_t{day};
}

void maint_main() {
    const std::optional<int16_t> given_limit = scan_day_limit();
    // A purge at a number of days the sysop never gave would remove players they meant to keep.
    if (!given_limit) rt::halt_with_reason(usage_error, day_limit_refusal());
    const int16_t day_limit = *given_limit;
    rt::clear_screen();
    write_line_in(light_green, "Kavro 2.60");
    rt::console_write_line("");
    write_line_in(light_magenta, "Running maintenence...");
    write_line_in(white, "Deleting users who have not called in " + std::to_string(day_limit) + " days.");
    rt::console_write_line("");
    if (!file_exists(user_file_name)) {
        record_no_users();
        write_line_in(light_red, "No users yet, all done.");
        wait_seconds(closing_pause_seconds);
        return;
    }
    purge(day_limit);
    write_line_in(light_red, "All done.");
    wait_seconds(closing_pause_seconds);
}

void maint_program() {
    rt::console_start();
    rt::file_mode = 2;
    maint_main();
}

void maint_dry_run_program() {
    rt::console_start();
    rt::file_mode = 2;
    const std::optional<int16_t> day_limit = scan_day_limit();
    if (!day_limit) rt::halt_with_reason(usage_error, day_limit_refusal());
    if (!file_exists(user_file_name)) return record_no_users();
    list_purge(*day_limit);
}
