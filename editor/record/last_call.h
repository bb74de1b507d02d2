#pragma once
#include <string>

#include "editor/record/user_record.h"

// A player's last call as the programs show it: month/day/year, without leading zeros.
std::string last_call_text(const UserRecord& r);
