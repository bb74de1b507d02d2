#pragma once
#include <cstdint>

#include "editor/record/user_record.h"
#include "runtime/counted_string.h"
#include "runtime/files.h"
#include "runtime/shared_record_file.h"

// What the editor owns for the whole run. Between commands the user file is positioned
// just after the current record, so its position in records is the record's number.
// The user file is held in use beside the other nodes, maint and convert, for the whole run.
extern rt::SharedRecordFile user_file;
extern rt::TextFile screen_file;
extern UserRecord current_record;
extern UserRecord scratch_record;  // for the alias scan, never the current one
extern rt::Text input_buffer;      // every line entry and number formatting
extern bool quit_requested;
