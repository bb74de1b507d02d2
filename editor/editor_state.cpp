/*
 * Defines the state through which the browser and field editors share records.
 */
#include "editor/editor_state.h"

rt::SharedRecordFile user_file{user_file_name, user_record_size};
rt::TextFile screen_file;
UserRecord current_record;
UserRecord scratch_record;
rt::Text input_buffer;
bool quit_requested = false;
