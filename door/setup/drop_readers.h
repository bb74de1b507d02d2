#pragma once
#include <string>

// The readers of the BBS drop files; each fills the caller fields of the door state.
void read_dorinfo();
void read_pcboard_old();
void read_pcboard_new();
void read_door_sys();
void read_chain_txt();
void read_info_bbs();
void read_sfdoors();
void read_jumper();
void read_tribbs();
void read_door32();

// The text for node n in the DORINFO file name: "A" to "Z" for 10 to 35, else its digits.
std::string node_suffix(int n);
// The DORINFO file of the BBS type and node: DORINFO1.DEF, or DORINFOn.DEF by node.
std::string dorinfo_file_name();
