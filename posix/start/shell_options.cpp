/*
 * Answers help and version requests, words refusals and strips options from the argument list;
 * exit codes are returned, so ending the process is left to the caller.
 */
#include "posix/start/shell_options.h"

#include <cstdio>

#include "pc/backend/failure_log.h"

namespace posix {
namespace {

constexpr int usage_error = 64;

void print(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

}  // namespace

std::string_view program_name(std::string_view argv0) {
    const size_t cut = argv0.find_last_of('/');
    // "/usr/bin/door" gives "door"; a name without a slash comes back whole.
    return cut == std::string_view::npos ? argv0 : argv0.substr(cut + 1);
}

std::optional<int> answer_shell_options(std::string_view program, const std::vector<std::string>& arguments,
                                        const ProgramShell& shell) {
    const std::string name(program_name(program));
    // The first match wins, so "-V -h" prints only the version. Only whole arguments match: "-hV"
    // is passed over.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            print(stdout, "Usage: " + name + " " + std::string(shell.synopsis) + "\n" + std::string(shell.help) +
                              "\nThe manual page: man " + std::string(shell.manual) + "\n");
            // Flushing here lets a failed write of the buffered text show in the exit code.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argument == "--version" || argument == "-V") {
            print(stdout, name + " (kavro-sysop-tools) " PACKAGE_VERSION "\n");
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}

int refuse_command_line(std::string_view program, std::string_view why) {
    const std::string name(program_name(program));
    // The arguments it names are the sysop's, whatever they hold: shown, never obeyed.
    print(stderr, pc::backend::shown_text(name + ": " + std::string(why) + "; see " + name + " --help") + "\n");
    return usage_error;
}

bool take_option(std::vector<std::string>& arguments, std::string_view option) {
    // Repeats go too, and the remaining arguments keep their order.
    return std::erase(arguments, std::string(option)) > 0;
}

}  // namespace posix
