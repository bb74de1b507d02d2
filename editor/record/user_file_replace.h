#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "editor/record/user_record.h"
#include "runtime/record_pass.h"

// Rewrites the user file through a temporary file, the caller holding it in sole use: the records that `keep` accepts (given
// each record and its number from 1) go, in file order, to the temporary file, which is
// flushed to disk and then takes the place of `target` in one atomic rename, so that a
// complete user file exists at every moment. When no record stays, both files are erased:
// the game then has no players. `users`, opened for the pass, is left closed.
// Returns the number of records kept. A failure on the way erases the temporary file.
uint32_t replace_user_file(rt::RecordPass users, std::string_view temp_name, std::string_view target,
                           const std::function<bool(const UserRecord&, uint32_t)>& keep);
