#pragma once
// Secrets a launcher hands over in the environment (a device or account password). Taking one
// copies its value, removes the variable and overwrites its bytes in the process's original
// environment block: unsetenv only drops the pointer, and the kernel keeps showing that block
// as /proc/<pid>/environ for the whole run. Plain C, no SDK state; call it early in main,
// before other threads read the environment (setenv and unsetenv are not thread-safe).
#ifdef __cplusplus
extern "C" {
#endif

// The variable's value as a new text (free it with TESK_FreeEnvSecret), or null when it is not
// set. Either way the variable is gone afterwards and no byte of its value is left in the
// original block.
// A launcher that keeps the secret out of every environment hands it over in an inherited
// descriptor instead and names it in NAME_FD (e.g. TESK_DEVICE_PASSWORD_FD=3, a pipe it wrote
// the secret to and closed): the secret is read from there to the end (one trailing newline
// dropped; at most 4096 bytes, the writer closing within 10 s) and the descriptor closed.
// NAME_FD is removed too; NAME wins when both are given.
char* TESK_TakeEnvSecret(const char* name);

// Overwrites and frees a text of TESK_TakeEnvSecret; null is allowed.
void TESK_FreeEnvSecret(char* secret);

#ifdef __cplusplus
}
#endif
