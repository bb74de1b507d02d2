#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "editor/record/user_record.h"
#include "runtime/files.h"

// Rewrites the user file through a temporary file, the caller holding it in sole use: the records that `keep` accepts (given
// each record and its number from 1) go, in file order, to the temporary file, which is
// flushed to disk and then takes the place of `target` in one atomic rename, so that a
// complete user file exists at every moment. When no record stays, both files are erased:
// the game then has no players. `users` must be open and is left closed; `buffer` carries
// each record that is not taken where it lies in the read-ahead (read_record_in_place).
// Returns the number of records kept. A failure on the way erases the temporary file.
uint32_t replace_user_file(rt::RecordFile& users, std::string_view temp_name, std::string_view target,
                           UserRecord& buffer, const std::function<bool(const UserRecord&, uint32_t)>& keep);
