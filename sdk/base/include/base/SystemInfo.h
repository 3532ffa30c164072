#pragma once
// The record is public (shared with the configuration screens): see jfield/.
#include "jfield/SystemInfo.h"
