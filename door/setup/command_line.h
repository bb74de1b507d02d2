#pragma once
#include "runtime/counted_string.h"

// What the command line decides about the logon, applied after the control file has been
// read so that it wins over the file's BBSTYPE.
enum class LogonOverride { none, local_logon, maintenance_run };

// Held for the length of start-up only.
extern LogonOverride logon_override;
extern rt::CountedString<2> config_suffix;  // /M: put between the control file's base name and extension

// The toolkit's options (/B /C /F /H /L /M /N /P /R /V /W), each parameter upper-cased
// whole; anything else is passed over without a word.
void parse_command_line();
