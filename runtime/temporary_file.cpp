#include "runtime/temporary_file.h"

#include "pc/installed_backends.h"
#include "runtime/program.h"

namespace rt {

TemporaryFile::~TemporaryFile() {
    if (!placed && halting()) pc::files().erase(name);
}

}  // namespace rt
