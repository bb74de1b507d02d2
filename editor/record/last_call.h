#pragma once
#include <cstdint>
#include <string>

#include "editor/record/user_record.h"

// A date as the programs show a last call: month/day/year, without leading zeros.
std::string last_call_text(uint16_t month, uint16_t day, uint16_t year);
std::string last_call_text(const UserRecord& r);
