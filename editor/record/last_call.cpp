#include "editor/record/last_call.h"

std::string last_call_text(const UserRecord& r) {
    return std::to_string(r.last_call_month.get()) + "/" + std::to_string(r.last_call_day.get()) + "/" +
           std::to_string(r.last_call_year.get());
}
