#pragma once
#include <functional>

#include "editor/record/user_record.h"

// The commands of the record browser. Each works on the open user file and the current
// record, writes any change at once, and leaves the file positioned just after the current
// record.
void previous_record();
void next_record();
void jump_to_record();
void edit_first_name();
void edit_last_name();
void edit_alias();
void edit_last_call();
void edit_preference();
void edit_marital_status();
void edit_city();
void edit_gender();
void edit_state();
void reset_message_pointer();
void delete_record();

// One edit of the current record, as it is in the file now: under the record's lock it is
// read again, `change` applied and the record stored, so that what another node changed in
// its other fields meanwhile stays. The screen then shows the record as it is.
void update_current_record(const std::function<void(UserRecord&)>& change);
