/*
 * Renders the whole screen to text, then writes it to the file, replacing what the file held.
 */
#include "posix/start/screen_dump_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "posix/codecs/screen_dump.h"

namespace posix {

using pc::backend::ScreenView;

bool write_screen_dump(const std::string& path, const ScreenView& screen, std::string& error) {
    const std::string text = screen_dump(screen);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int write_errno = errno;
    // Buffered bytes may leave only here, so a full fwrite counts as success only once fclose
    // succeeds too.
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (written && closed) return true;
    error = "KAVRO_SCREEN_DUMP: cannot write " + path + ": " + std::strerror(written ? errno : write_errno);
    return false;
}

}  // namespace posix
