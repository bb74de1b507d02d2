#pragma once

// The toolkit's units at program start, in link order: door state, port dispatcher,
// multitasker detection.
void door_toolkit_init();
