#include "door/terminal/chat.h"

// The chat area is not drawn yet.
void sysop_chat() {}
