#include "editor/field_editors.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "door/terminal/line_input.h"
#include "door/terminal/output.h"
#include "editor/editor_state.h"
#include "editor/screen_helpers.h"
#include "runtime/shared_record_file.h"
#include "runtime/upper_case.h"

namespace {

constexpr int light_green = 10, light_cyan = 11, light_red = 12, white = 15;

constexpr int16_t name_length = 30;
constexpr int16_t city_length = 15;
constexpr int16_t state_length = 2;
constexpr int16_t alias_length = 14;
constexpr int16_t choice_length = 1;
constexpr int16_t record_number_length = 5;

void ask_line(std::string_view prompt, int16_t max_length) {
    blank_lines(2);
    set_foreground(light_cyan);
    door_write(prompt);
    door_read_line(input_buffer, max_length, true);
}

// The field is given as a member, so that the change lands on the record as it is read
// again under its lock.
void edit_text_field(rt::Text UserRecord::*field, std::string_view prompt, int16_t max_length, bool upper) {
    ask_line(prompt, max_length);
    if (input_buffer.empty()) return;
    // Only the text is replaced; the bytes after it stay as the game left them.
    const rt::Text text = upper ? rt::upper_case(input_buffer) : input_buffer;
    update_current_record([field, &text](UserRecord& r) { (r.*field).assign(text.view()); });
}

void edit_choice_field(char UserRecord::*field, std::string_view question,
                       std::initializer_list<std::string_view> options, std::string_view letters) {
    blank_lines(2);
    set_foreground(light_cyan);
    door_write_line(question);
    blank_lines(1);
    set_foreground(white);
    for (std::string_view option : options) door_write_line(option);
    blank_lines(1);
    set_foreground(light_cyan);
    door_read_line(input_buffer, choice_length, true);
    if (input_buffer.empty()) return;
    const char letter = rt::upper_case(input_buffer[0]);
    if (letters.find(letter) == std::string_view::npos) return;
    update_current_record([field, letter](UserRecord& r) { r.*field = letter; });
}

// Another node's edit is done in a moment; one that holds the record longer than the lock
// wait (a node stopped in the middle of its write) costs this caller the edit, not the call.
constexpr std::string_view record_in_use = "That record is in use on another node; try again.";

// A whole decimal number: leading spaces, an optional sign, digits and nothing after them.
// The entry is at most a few characters long, so the value cannot overflow.
bool whole_number(std::string_view text, int64_t& value) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i == text.size()) return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    return true;
}

void remove_trailing_spaces(rt::Text& text) {
    while (!text.empty() && text[text.size() - 1] == ' ') text.remove_last();
}

// Equal once upper-cased; `wanted` is upper-cased already. Compared in place, without a
// copy, as the scan does it for every record of the file.
bool same_alias(std::string_view alias, std::string_view wanted) {
    if (alias.size() != wanted.size()) return false;
    for (size_t i = 0; i < alias.size(); ++i)
        if (rt::upper_case(alias[i]) != wanted[i]) return false;
    return true;
}

// Reads the user file from its first record into the scratch record, looking for an alias
// that equals `wanted` once both are upper-cased. Only inside an update that holds every
// record, so that no other node takes the alias meanwhile.
bool alias_in_use(std::string_view wanted) {
    return user_file.scan(&scratch_record, [wanted] { return same_alias(scratch_record.alias, wanted); });
}

}  // namespace

void update_current_record(const std::function<void(UserRecord&)>& change) {
    if (!user_file.update(user_file.position(), &current_record, [&change] { change(current_record); }))
        refusal_line(record_in_use);
}

void edit_first_name() { edit_text_field(&UserRecord::first_name, "Enter the users first name : ", name_length, true); }

void edit_last_name() { edit_text_field(&UserRecord::last_name, "Enter the users last name : ", name_length, true); }

void edit_city() { edit_text_field(&UserRecord::city, "What city is this user calling from : ", city_length, false); }

void edit_state() {
    edit_text_field(&UserRecord::state, "What state is this user calling from : ", state_length, true);
}

void edit_preference() {
    edit_choice_field(&UserRecord::preference, "Please select the sexual preference of this user : ",
                      {"S = Straight", "B = Bisexual", "G = Gay"}, "SBG");
}

void edit_marital_status() {
    edit_choice_field(&UserRecord::marital_status, "Please select the marital status of this user : ",
                      {"S = Single", "M = Married", "D = Divorced", "W = Widowed"}, "SMDW");
}

void edit_gender() {
    edit_choice_field(&UserRecord::gender, "Please select the gender of this user : ", {"M = Male", "F = Female"},
                      "MF");
}

void reset_message_pointer() {
    ask_line("Do you wish to reset the message pointer to 0 : ", choice_length);
    if (input_buffer != "Y" && input_buffer != "y") return;
    update_current_record([](UserRecord& r) { r.message_pointer.set(0); });
}

void next_record() {
    if (user_file.position() >= user_file.count()) {
        refusal_line("This is the last user record.");
        return;
    }
    user_file.read_next(&current_record);
}

void previous_record() {
    const uint32_t position = user_file.position();
    if (position <= 1) {
        refusal_line("This is the first user record.");
        return;
    }
    user_file.read(position - 1, &current_record);
}

void jump_to_record() {
    ask_line("Jump to which record : ", record_number_length);
    int64_t number = 0;
    if (!whole_number(input_buffer, number)) return;
    if (number < 1 || number > int64_t{user_file.count()}) return;
    user_file.read(static_cast<uint32_t>(number), &current_record);
}

void edit_alias() {
    const uint32_t number = user_file.position();
    blank_lines(2);
    set_foreground(light_red);
    door_write_line("WARNING: Altering alias will make it so user can not access private");
    door_write_line("E-Mail to their old alias.");
    blank_lines(1);
    set_foreground(light_cyan);
    door_write("Enter the users alias name : ");
    door_read_line(input_buffer, alias_length, true);

    remove_trailing_spaces(input_buffer);
    if (input_buffer.empty()) return;
    const rt::Text wanted = rt::upper_case(input_buffer);
    // The check and the change are one step against every other node: all records stay
    // locked from reading the record again to writing it back. The pause comes after, so
    // that a caller who lets it stand holds up nobody.
    bool taken = false;
    const bool updated = user_file.update(
        number, &current_record,
        [&] {
            taken = wanted.view() != rt::upper_case(current_record.alias).view() && alias_in_use(wanted);
            // The refused alias leaves the record as it was; it is written back all the same.
            if (!taken) current_record.alias = input_buffer;
        },
        rt::Holding::every_record);
    if (!updated) {
        refusal_line(record_in_use);
    } else if (taken) {
        blank_lines(2);
        set_foreground(light_green);
        door_write("That alias is already in use.");
        blank_lines(1);
        pause_prompt();
    }
}
