#pragma once
#include <QString>

// The three roots of the application's local files (the phone's Documents, Caches and
// Library). Default base: $TESK_SHELL_HOME, else ~/.local/share/tesk-shell.
namespace AppPaths {
QString base();
// Tests point the tree at a folder of their own; an empty text restores the default.
void setBase(const QString& folder);
QString documents();
QString caches();
QString library();
// Where the sealing key lives, apart from the sealed data: $XDG_CONFIG_HOME/tesk-shell (or
// ~/.config/tesk-shell) for the default tree, so a copy of the data folder carries no key;
// <base>/Keys when the tree is set elsewhere (TESK_SHELL_HOME, tests). Made with mode 0700.
QString keys();
// Folder of the repository's resource files (language tables, strings, pictures).
QString resources();
void setResources(const QString& folder);
} // namespace AppPaths
