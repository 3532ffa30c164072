#pragma once
// The field model is public (shared with the configuration screens): see jfield/.
#include "jfield/JObject.h"
