#pragma once
#include <QString>

// The three roots of the application's local files (the phone's Documents, Caches and
// Library). Default base: $TESK_SHELL_HOME, else ~/.local/share/tesk-shell.
namespace AppPaths {
QString base();
// Whether the base folder can hold the application's files: it is made when missing, and a
// file is written into it and removed. An unusable one keeps nothing (logins, devices,
// settings, pictures), which the program says before it goes on.
enum class BaseState { Usable, NotAFolder, NotWritable };
BaseState checkBase();
// Tests point the tree at a folder of their own; an empty text restores the default.
void setBase(const QString& folder);
QString documents();
QString caches();
QString library();
// Where the sealing key lives, apart from the sealed data: $XDG_CONFIG_HOME/tesk-shell (or
// ~/.config/tesk-shell) for the default tree, so a copy of the data folder carries no key;
// <base>/Keys when the tree is set elsewhere (TESK_SHELL_HOME, tests). Made with mode 0700.
QString keys();
// Folder of the resource files (language tables, strings, property lists, pictures): compiled
// into the program as Qt resources (":/shell-resources"), so a program built, installed or
// copied elsewhere finds them; TESK_SHELL_RESOURCES or setResources (tests) name a folder
// instead.
QString resources();
void setResources(const QString& folder);
// A path the C library can open for a file under resources(): the file itself when it is a
// real one, else a copy in a temporary folder of the process (removed at exit); empty when the
// file cannot be read or copied. For what the SDK opens by path (the text tables).
QString realFile(const QString& resourcePath);
} // namespace AppPaths
