#include "door/terminal/line_input.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "runtime/console.h"

namespace {

constexpr uint8_t backspace = 8;
constexpr uint8_t tab = 9;
constexpr uint8_t enter = 13;
constexpr uint8_t answer_white = 15;
constexpr uint8_t field_fg = 7;
constexpr uint8_t field_bg = 1;

bool passes_filter(uint8_t key) { return key == backspace || key == tab || key == enter || (key >= 32 && key <= 126); }

void write_times(std::string_view text, int count) {
    for (int i = 0; i < count; ++i) door_write(text);
}

// The empty field in light grey on blue, the cursor back at its start; returns that column.
int draw_field(int max) {
    door_set_fg(field_fg);
    door_set_bg(field_bg);
    write_times(" ", max);
    write_times("\b", max);
    return rt::where_x();
}

// The finished answer in white on the earlier background, spaces over the rest of the field.
void redraw_field(const rt::Text& answer, int max, int x0, uint8_t b0) {
    door_set_fg(answer_white);
    door_set_bg(b0);
    const int length = static_cast<int>(answer.size());
    if (door.local_screen_off) {
        // Without the local screen every byte, "\b" included, moves the cursor model right, so
        // the column cannot lead back to the field; count what the caller's screen holds.
        write_times("\b", length);
        door_write(answer);
        write_times(" ", max - length);
    } else {
        while (rt::where_x() > x0) door_write("\b");
        door_write(answer);
        // A field past the right edge wraps locally, where the column never reaches its end;
        // the padding stops at the wrap.
        for (int column = rt::where_x(); column < x0 + max;) {
            door_write(" ");
            const int next = rt::where_x();
            if (next <= column) break;
            column = next;
        }
    }
}

}  // namespace

uint8_t read_filtered_key() {
    const uint8_t key = door_read_key();
    return passes_filter(key) ? key : uint8_t{'.'};
}

rt::Text take_queued_answer() {
    const std::string_view queue = door.answer_queue.view();
    const size_t split = queue.find(';');
    const rt::Text answer(queue.substr(0, split));
    const rt::Text rest(split == std::string_view::npos ? std::string_view{} : queue.substr(split + 1));
    door.answer_queue = rest;
    return answer;
}

void door_read_line(rt::Text& answer, int16_t max_length, bool highlight) {
    // Outside 1-255 the field is as wide as the nearer bound: an answer holds 255 at most.
    const int max = std::clamp<int>(max_length, 0, 255);
    const auto limit = static_cast<size_t>(max);
    const uint8_t f0 = door.cur_fg, b0 = door.cur_bg;

    answer = take_queued_answer();
    if (!answer.empty()) {
        door_set_fg(answer_white);
        answer.truncate(limit);
        door_write(answer);
        door_set_fg(f0);
        return;
    }

    highlight = highlight && door.ansi_color;
    const int x0 = highlight ? draw_field(max) : 0;

    answer = "";
    for (uint8_t key = read_filtered_key(); key != enter; key = read_filtered_key()) {
        if (key != backspace) {
            if (answer.size() < limit) {
                const auto ch = static_cast<char>(key);
                answer.append(ch);
                door_write(std::string_view(&ch, 1));
            }
        } else if (!answer.empty()) {
            answer.remove_last();
            door_write("\b");
            door_write(" ");
            door_write("\b");
        }
    }

    if (highlight) {
        redraw_field(answer, max, x0, b0);
        door_set_fg(f0);
    }
    door_write_line("");

    if (answer.view().find(';') != std::string_view::npos) {
        door.answer_queue = answer;
        answer = take_queued_answer();
        answer.truncate(limit);
    }
}
