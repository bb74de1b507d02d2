#pragma once

// The whole run of usered after the machine is up: the units' start-up in link order, then
// the record browser.
void usered_program();
