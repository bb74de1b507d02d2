#pragma once

// A run for upkeep under a fixed identity, asking nothing.
void maintenance_logon();
