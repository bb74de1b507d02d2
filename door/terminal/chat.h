#pragma once

// Sysop chat on rows 19-24 of both screens, until the sysop presses ESC.
void sysop_chat();
