/*
 * Answers the machine's and programs' host calls from one table of back ends. install_backends
 * fills that table and must run before the other calls, as files, clock and waiter are
 * dereferenced without a test. The optional back ends are tested for null first and then do
 * nothing or give an empty answer. wire_descriptor_line can later add a line to the table.
 */
#include "pc/installed_backends.h"

#include "pc/machine.h"
#include "pc/video.h"

#include <string>

namespace pc {
namespace {

// The table is a copy, but its pointers are not owned: the back ends must outlive their use here.
Backends installed;

}  // namespace

void install_backends(const Backends& backends) { installed = backends; }

backend::Console* console() { return installed.console; }
void console_beep() {
    if (installed.console) installed.console->beep();
}
bool console_can_type() { return installed.console && installed.console->can_type(); }
backend::FileSystem& files() { return *installed.files; }
backend::Clock& clock() { return *installed.clock; }
backend::Waiter& waiter() { return *installed.waiter; }
const backend::MachineConfig& config() { return installed.config; }
backend::FailureLog* failure_log() { return installed.failure_log; }
void record_line(std::string_view text) {
    if (installed.run_record) installed.run_record->write_line(text);
}
void notice_line(std::string_view text) {
    if (installed.notices) installed.notices->write_notice(text);
}
// An index outside 0 to 3 gives null, so callers need only one test.
backend::Line* line(int com_index) { return com_index >= 0 && com_index < 4 ? installed.lines[com_index] : nullptr; }

bool line_wired(int com_index) { return line(com_index) != nullptr; }

bool wire_descriptor_line(int com_index, int descriptor, bool telnet, std::string& error) {
    if (com_index < 0 || com_index >= 4 || installed.lines[com_index] || !installed.wiring) {
        error = "the host cannot wire COM" + std::to_string(com_index + 1) + " to it";
        return false;
    }
    // The slot was null, so a null result leaves it unchanged, with the reason in `error` from the
    // wiring.
    installed.lines[com_index] = installed.wiring->wire_descriptor(com_index, descriptor, telnet, error);
    return installed.lines[com_index] != nullptr;
}

bool awaiting_caller(int com_index) {
    backend::Line* l = line(com_index);
    return l && l->awaiting_caller();
}

std::string caller_address(int com_index) {
    const backend::Line* l = line(com_index);
    return l ? l->caller_address() : std::string();
}

void begin_local_call() {
    if (installed.local_call) installed.local_call->begin_local_call();
}

std::string host_setting(backend::HostSetting setting, int index) {
    return installed.settings ? installed.settings->written(setting, index) : std::string();
}

void present_screen() {
    if (installed.console) installed.console->present(screen_view());
}

}  // namespace pc
