#pragma once
#include <cctype>
#include <string>
#include <string_view>

namespace test {

// A parameterised case's name from its description: what GoogleTest allows in a name
// (letters, digits, underscores), after the case's index, which keeps the names apart.
inline std::string case_name(size_t index, std::string_view what) {
    std::string name = std::to_string(index);
    for (const char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace test
