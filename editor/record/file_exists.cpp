/*
 * Asks the installed file backend for the name and accepts only the file kind.
 */
#include "editor/record/file_exists.h"

#include "pc/installed_backends.h"

bool file_exists(std::string_view name) { return pc::files().find(name) == pc::backend::EntryKind::file; }
