#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "posix/codecs/utf8_stream.h"

namespace test {

// A whole UTF-8 text back to PC bytes through the lines' own decoder.
inline std::string pc_bytes_of(std::string_view utf8) {
    posix::Utf8Input input;
    std::vector<uint8_t> out(posix::utf8_decode_room(utf8.size()));
    const size_t count =
        posix::utf8_decode(input, std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()), out.data());
    return {reinterpret_cast<const char*>(out.data()), count};
}

}  // namespace test
