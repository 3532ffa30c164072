#include "base/XSocket.h"

int SKT_Init() { return 0; }
int SKT_UnInit() { return 0; }
