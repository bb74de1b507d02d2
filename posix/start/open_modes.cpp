/*
 * Checks a file and its parent directory for write permission open to others, and words what it
 * finds as one warning, empty when there is nothing to report.
 */
#include "posix/start/open_modes.h"

#include <sys/stat.h>

#include <cstdio>

#include "posix/files/host_names.h"

namespace posix {
namespace {

// The mask drops the file type and keeps the sticky and set-id bits: 0100666 gives "0666".
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// As the guide has them.
constexpr const char* modes_to_give = "give the file mode 0660 and its directory 2770 or 0750, with the BBS's group";

}  // namespace

std::string open_modes_warning(const std::string& path) {
    struct stat file {
    }, directory{};
    const std::string directory_path = parent_directory(path);
    // Either stat failing, for whatever reason, means no warning.
    if (::stat(path.c_str(), &file) != 0 || ::stat(directory_path.c_str(), &directory) != 0) return "";
    std::string open;
    if (file.st_mode & S_IWOTH) open = path + " (mode " + octal(file.st_mode) + ")";
    // A directory of mode 1777 passes, since its sticky bit stops others replacing files they
    // don't own; 0777 is reported.
    if ((directory.st_mode & S_IWOTH) && !(directory.st_mode & S_ISVTX))
        open += (open.empty() ? "" : " and ") + std::string("its directory ") + directory_path + " (mode " +
                octal(directory.st_mode) + ", not sticky)";
    if (open.empty()) return "";
    return "users outside the owner and group may write " + open +
           ", so anyone on the system can change or replace the players; " + modes_to_give;
}

}  // namespace posix
