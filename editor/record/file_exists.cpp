/*
 * Compares one host lookup with the file kind; other results give false.
 */
#include "editor/record/file_exists.h"

#include "pc/host.h"

bool file_exists(std::string_view name) { return pc::files().find(name) == pc::backend::EntryKind::file; }
