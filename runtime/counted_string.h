#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// A text of at most N characters held as a length byte and N character bytes, as it sits in
// record files. A longer value stored into it is cut to N characters. Bytes after the text
// carry no meaning and are left as they were. A length byte larger than N, as a damaged or
// hand-made record may hold, counts as N wherever the text is read.
template <size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255);

    uint8_t length = 0;
    char chars[N] = {};

    CountedString() = default;
    CountedString(std::string_view text) { assign(text); }  // NOLINT: texts convert freely
    CountedString(const char* text) { assign(text); }       // NOLINT
    template <size_t M>
    CountedString(const CountedString<M>& other) {
        assign(other.view());
    }  // NOLINT

    CountedString& operator=(std::string_view text) { return assign(text); }
    CountedString& operator=(const char* text) { return assign(text); }
    template <size_t M>
    CountedString& operator=(const CountedString<M>& other) {
        return assign(other.view());
    }

    CountedString& assign(std::string_view text) {
        length = static_cast<uint8_t>(std::min(text.size(), N));
        std::copy_n(text.data(), length, chars);
        return *this;
    }

    static constexpr size_t capacity() { return N; }
    size_t size() const { return std::min<size_t>(length, N); }
    bool empty() const { return length == 0; }
    std::string_view view() const { return {chars, size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT
    char operator[](size_t i) const { return chars[i]; }

    // Appending past the capacity drops what does not fit.
    CountedString& append(std::string_view text) {
        const size_t n = std::min(text.size(), N - size());
        std::copy_n(text.data(), n, chars + size());
        length = static_cast<uint8_t>(size() + n);
        return *this;
    }
    CountedString& append(char c) { return append(std::string_view(&c, 1)); }
    void remove_last() {
        if (length) length = static_cast<uint8_t>(size() - 1);
    }
    void truncate(size_t n) {
        if (n < size()) length = static_cast<uint8_t>(n);
    }

    template <size_t M>
    bool operator==(const CountedString<M>& other) const {
        return view() == other.view();
    }
    bool operator==(std::string_view other) const { return view() == other; }
};

using Text = CountedString<255>;

static_assert(sizeof(CountedString<14>) == 15);
static_assert(sizeof(CountedString<255>) == 256);

}  // namespace rt
