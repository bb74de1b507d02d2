#pragma once
#include "runtime/counted_string.h"

namespace rt {

// Upper-casing anywhere in the system changes only the letters a-z.
constexpr char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

template <size_t N>
CountedString<N> upper_case(const CountedString<N>& text) {
    CountedString<N> result = text;
    for (size_t i = 0; i < result.size(); ++i) result.chars[i] = upper_case(result.chars[i]);
    return result;
}

}  // namespace rt
