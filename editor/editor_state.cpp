/*
 * Defines the one set of objects the editor's commands work on together.
 */
#include "editor/editor_state.h"

rt::RecordFile user_file;
rt::FileUse user_file_use;
rt::TextFile screen_file;
UserRecord current_record;
UserRecord scratch_record;
rt::Text input_buffer;
bool quit_requested = false;
