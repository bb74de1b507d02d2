#pragma once

// The person at the console says who they are, the sysop's name being the default.
void local_logon();
// A run for upkeep under a fixed identity, asking nothing.
void maintenance_logon();
