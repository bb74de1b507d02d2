/*
 * Gives a test its own scratch directory and makes it the process's current directory until the
 * object is destroyed. The file helpers join names to the stored absolute path, so they still find
 * the files if the tested code changes directory. As the current directory belongs to the whole
 * process, nested objects must end in reverse order.
 */
#include "tests/support/temp_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace test {

// Only ASCII letters change and no drive is added: "/tmp/a1" becomes "\TMP\A1".
std::string dos_spelling(const std::filesystem::path& p) {
    std::string s = p.string();
    for (char& c : s) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

TempDirectory::TempDirectory() : previous(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavro-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    dir = std::filesystem::canonical(pattern);
    std::filesystem::current_path(dir);
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    // Leave the directory before removing it; the error_code forms keep the destructor from
    // throwing.
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(dir, ignored);
}

void TempDirectory::write(const std::string& name, std::string_view contents) const {
    const std::filesystem::path p = dir / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string TempDirectory::read(const std::string& name) const {
    // A missing file reads as an empty string; exists tells the two apart.
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDirectory::exists(const std::string& name) const {
    std::error_code ignored;
    // The link itself is examined, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(dir / name, ignored));
}

std::string TempDirectory::listing(const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / name))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
    return joined;
}

}  // namespace test
