#pragma once

// Waits until the seconds of the DOS time of day have turned n times (n below 60): it
// counts second boundaries, so for n = 3 it lasts between two and three seconds. The
// program sleeps between two looks at the clock.
void wait_seconds(int n);
