#include "door/setup/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "door/setup/logon.h"
#include "runtime/upper_case.h"

namespace {

std::string file_named(std::string_view name) { return std::string(name); }

// Every kind of drop file: the BBSTYPE keyword that names it (none for the kinds only the
// command line chooses, or none at all), its reader, and the file whose reader takes the COM
// port from it (none where the port comes from the control file or the command line).
struct DropKind {
    DropFileKind kind;
    std::string_view keyword;
    void (*reader)();
    std::string (*port_file)();
};

constexpr DropKind drop_kinds[] = {
    {drop_maintenance, "", maintenance_logon, nullptr},
    {drop_local, "LOCAL", local_logon, nullptr},
    {drop_none, "", nullptr, nullptr},  // kind 2 has no reader and sets nothing
    {drop_quick, "QUICK", read_dorinfo, dorinfo_file_name},
    {drop_pcb12, "PCB12", read_pcboard_old, nullptr},
    {drop_wwiv, "WWIV", read_chain_txt, [] { return file_named("CHAIN.TXT"); }},
    {drop_pcb15, "PCB15", read_pcboard_new, [] { return file_named("PCBOARD.SYS"); }},
    {drop_rbbs, "RBBS", read_dorinfo, dorinfo_file_name},
    {drop_phoenix, "PHOENIX", read_info_bbs, [] { return file_named("INFO.BBS"); }},
    {drop_dorinfo1, "DORINFO1", read_dorinfo, dorinfo_file_name},
    {drop_pcb14, "PCB14", read_pcboard_new, [] { return file_named("PCBOARD.SYS"); }},
    {drop_doorsys, "DOORSYS", read_door_sys, [] { return file_named("DOOR.SYS"); }},
    {drop_spitfire, "SPITFIRE", read_sfdoors, [] { return file_named("SFDOORS.DAT"); }},
    {drop_2am, "2AM", read_jumper, [] { return file_named("JUMPER.DAT"); }},
    {drop_tribbs, "TRIBBS", read_tribbs, [] { return file_named("TRIBBS.SYS"); }},
    {drop_door32, "DOOR32", read_door32, [] { return file_named("DOOR32.SYS"); }},
};

const DropKind* drop_kind_of(uint8_t kind) {
    const auto row = std::ranges::find(drop_kinds, kind, &DropKind::kind);
    return row == std::end(drop_kinds) ? nullptr : row;
}

}  // namespace

bool drop_kind_named(std::string_view keyword, DropFileKind& kind) {
    const auto row = std::ranges::find(drop_kinds, keyword, &DropKind::keyword);
    if (keyword.empty() || row == std::end(drop_kinds)) return false;
    kind = row->kind;
    return true;
}

void read_drop_file() {
    door.connect_speed = 0;
    if (const DropKind* row = drop_kind_of(door.drop_kind); row && row->reader) row->reader();
    door.user_first = rt::upper_case(door.user_first);
    door.user_last = rt::upper_case(door.user_last);
    door.ansi_color = door.graphics_mode >= graphics_ansi_color;
    // Signed minutes against an unsigned cap, on their true values: a caller whose time has
    // run out is never given more, and a cap above 32767 never cuts anyone.
    if (int32_t{door.minutes_left} > int32_t{door.max_minutes})
        door.minutes_left = static_cast<int16_t>(door.max_minutes);
}

std::string port_drop_file_name() {
    const DropKind* row = drop_kind_of(door.drop_kind);
    return row && row->port_file ? row->port_file() : "";
}
