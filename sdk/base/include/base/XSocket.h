#pragma once

// Socket layer start and stop (called by the runtime's start and stop).
int SKT_Init();
int SKT_UnInit();
