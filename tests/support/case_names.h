#pragma once
#include <cctype>
#include <concepts>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A parameterised case's name from its description: what GoogleTest allows in a name
// (letters, digits, underscores), after the case's index, which keeps the names apart; the
// '_' between them keeps a description that starts with a digit apart from the index.
inline std::string case_name(size_t index, std::string_view what) {
    std::string name = std::to_string(index) + '_';
    for (const char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// A case's name from its own fields, for tables without a description, so that a
// failing row reads as what it holds. A test name takes letters, digits and '_' only: a
// space or a separating mark becomes '_' and any other byte its hex code; the row's index
// in front keeps apart two rows that would read alike.
namespace fields_case_name_detail {

inline constexpr size_t longest_part = 40;

inline void append(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    if (text.empty()) out += "empty";
    for (unsigned char ch : text.substr(0, longest_part)) {
        if (std::isalnum(ch)) {
            out += static_cast<char>(ch);
        } else if (ch == ' ' || ch == '-' || ch == '.' || ch == ',' || ch == ':' || ch == '/' || ch == '\\') {
            out += '_';
        } else {
            out += 'x';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
}
// Without this a pointer would take the bool overload.
inline void append(std::string& out, const char* text) { append(out, std::string_view(text)); }
inline void append(std::string& out, char ch) { append(out, std::string_view(&ch, 1)); }
inline void append(std::string& out, bool value) { out += value ? "yes" : "no"; }
template <std::integral T>
void append(std::string& out, T value) {
    if constexpr (std::signed_integral<T>) {
        if (value < 0) {
            out += "minus";
            append(out, std::to_string(-static_cast<long long>(value)));
            return;
        }
    }
    append(out, std::to_string(value));
}
inline void append(std::string& out, double value) {
    if (value < 0) {
        out += "minus";
        value = -value;
    }
    std::ostringstream text;
    text << value;
    append(out, text.str());
}

inline void append(std::string& out, const std::vector<std::string>& words) {
    if (words.empty()) out += "none";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += '_';
        append(out, words[i]);
    }
}

}  // namespace fields_case_name_detail

template <class... Parts>
std::string fields_case_name(size_t index, const Parts&... parts) {
    std::string name = std::to_string(index);
    ((name += '_', fields_case_name_detail::append(name, parts)), ...);
    return name;
}

}  // namespace test
