#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "editor/record/user_record.h"
#include "runtime/shared_record_file.h"

// Rewrites the user file, held in sole use, through a temporary file (the shared file's
// replace): the records that `keep` accepts (given each record and its number from 1) go, in
// file order and as they are, to the temporary file, which then takes the place of the user
// file. When no record stays, both files are erased: the game then has no players. The user
// file is read by the name `read_as`. Returns the number of records kept.
uint32_t replace_user_file(rt::SharedRecordFile& users, std::string_view read_as, std::string_view temp_name,
                           const std::function<bool(const UserRecord&, uint32_t)>& keep);
