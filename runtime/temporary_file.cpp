#include "runtime/temporary_file.h"

#include "pc/host.h"
#include "runtime/program.h"

namespace rt {

TemporaryFile::TemporaryFile(std::string_view file_name) : name(file_name) { pc::files().erase_if_signalled(name); }

// Let go of last, so that no moment is left in which a signal would leave it.
TemporaryFile::~TemporaryFile() {
    if (!placed && halting()) pc::files().erase(name);
    pc::files().erase_if_signalled("");
}

}  // namespace rt
