#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

// What a program says of itself at the shell: --help and --version, and the line that
// refuses a command line it does not understand.
struct ProgramShell {
    std::string_view synopsis;  // what follows the program's name on the usage line
    std::string_view help;      // the rest of --help: what it does, its files and settings
    std::string_view manual;    // the manual page's name
};

// --help or -h, --version or -V among the arguments (argv without the program's name):
// the answer on standard output, and the exit code to end with. Nothing else is looked at,
// opened or touched first. None when no argument asks.
std::optional<int> answer_shell_options(std::string_view program, const std::vector<std::string>& arguments,
                                        const ProgramShell& shell);

// One line on standard error, "<program>: <why>; see <program> --help", and the exit code
// of a command line that is not understood (64, as sysexits has it).
int refuse_command_line(std::string_view program, std::string_view why);

// Takes every `option` out of the arguments; true when it was there.
bool take_option(std::vector<std::string>& arguments, std::string_view option);

// The name a program was started by, its directory dropped.
std::string_view program_name(std::string_view argv0);

}  // namespace posix
