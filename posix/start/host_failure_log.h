#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/backend/failure_log.h"
#include "pc/backend/notices.h"

namespace posix {

// The failure log of a program on Linux, where a sysop looks: every line goes to standard
// error, unless standard error is the caller's connection (the same file as a descriptor
// of the caller's line), and is appended to the file KAVRO_LOG names. The file is opened
// with O_APPEND at the first line (as log_file.h opens it) and each line is one write(), so
// that the nodes of a BBS can share one log without their lines mixing; a log that cannot be
// opened or written stops nothing, and is said once on standard error. Every line, whatever
// outside text it carries, is shown and never obeyed (pc::backend::shown_text): one line
// that steers no terminal.
//
// The running program's notices go to standard error too, since this log knows whose it is
// (the caller's connection, the sysop's terminal); being no failures, they go there alone,
// at once, and never to the file.
class HostFailureLog final : public pc::backend::FailureLog, public pc::backend::Notices {
public:
    // `error_fd` is standard error.
    explicit HostFailureLog(int standard_error = 2) : error_fd(standard_error) {}
    HostFailureLog(const HostFailureLog&) = delete;
    HostFailureLog& operator=(const HostFailureLog&) = delete;
    ~HostFailureLog() override;

    // The file the lines are appended to as well (KAVRO_LOG); empty: none.
    void set_log_file(std::string log_path) { path = std::move(log_path); }

    // A descriptor, or a device path, of the caller's line: standard error that is the same
    // file is not written to.
    void add_caller_file(int fd);
    void add_caller_file(const std::string& path);

    // While the sysop's screen is drawn on a terminal, standard error (which may be that
    // terminal) keeps its lines; they go out once the terminal is given back.
    void hold_error_output();
    void release_error_output();

    void write_line(std::string_view line) override;

    // A line of the host's own on standard error alone, at once (what a run goes on
    // without): text of the host's, shown as the log's lines are.
    void write_host_line(std::string_view line);

    // A notice in UTF-8, at once: held until the end, a wait's would be said once it was
    // over. While the sysop's screen holds a terminal, standard error that is a terminal is
    // taken to be that one, whose screen says the same, and is left alone.
    void write_notice(std::string_view line) override;

private:
    void to_error_output(std::string_view line);
    bool error_output_is_caller() const;

    std::string path;
    int error_fd;
    int log_fd = -1;
    bool log_tried = false;
    bool holding = false;
    std::string held;
    std::vector<std::pair<dev_t, ino_t>> caller_files;
};

}  // namespace posix
