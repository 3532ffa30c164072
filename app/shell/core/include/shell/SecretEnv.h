#pragma once
#include <QByteArray>

// Passwords the launcher may hand over in the environment (TESK_APP_FIRST_PASSWORD,
// TESK_DEVICE_PASSWORD). They are read once and removed from the environment, so that no
// child process (a browser for a link, say) and no later reader inherits them; their bytes in
// the original environment block (/proc/<pid>/environ) are overwritten (TeskEnvSecret.h).
namespace SecretEnv {
// Takes every such variable. Call first in main, before any thread runs (unsetenv is not
// safe beside other threads).
void takeAll();
// The value taken for the name (taken now when takeAll has not run); empty when unset.
QByteArray value(const char* name);
} // namespace SecretEnv
