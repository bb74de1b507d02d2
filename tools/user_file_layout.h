#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "editor/record/user_record.h"

// Which layout a user file has, judged before convert changes anything: by its size, and,
// when the size is a whole number of records of both layouts, by what its first records
// read as in each.

enum class UserFileLayout { previous, current, unknown };

struct LayoutVerdict {
    UserFileLayout layout;
    // Why the file is not of the previous layout, to follow its name; empty when it is.
    std::string reason;
};

// The bytes from the start of the file that a verdict by contents reads: the first records
// of either layout.
constexpr uint16_t layout_sample_records = 16;
constexpr uint16_t layout_sample_bytes = layout_sample_records * user_record_size;

// A file of `size` bytes. `first_bytes` gives its first layout_sample_bytes bytes and is
// asked for only when the size alone does not decide. An empty file is of the previous
// layout, as it is of every layout. By contents the file is of the current layout only when
// its records are plausible read as current ones and not read as previous ones.
LayoutVerdict user_file_layout(uint64_t size, const std::function<std::span<const uint8_t>()>& first_bytes);
