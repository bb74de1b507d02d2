#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// A fresh directory that is the current directory while the object lives; removed with
// everything in it afterwards.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return dir; }

    // Relative to the directory; missing directories on the way are made.
    void write(const std::string& name, std::string_view contents) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::string listing(const std::string& name = ".") const;  // entry names, sorted, space-separated

private:
    std::filesystem::path dir;  // as the system gives the current directory: no symbolic links
    std::filesystem::path previous;
};

// A path as a DOS program would spell it: upper case, backslashes.
std::string dos_spelling(const std::filesystem::path& p);

}  // namespace test
