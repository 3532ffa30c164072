#pragma once
#include <QString>

// File names built from outside input (user, device name, device id) go through here so
// that they stay inside their folder.
namespace PathComponent {

// One path component: "/", "\\", "%", NUL, control characters and a leading "." become
// "%XX" (so the encoding is reversible and never "." or ".."); an empty name gives "_".
QString encode(const QString& name);

// root + "/" + relative when the cleaned result stays strictly under root; else the empty
// text. Callers pass components that went through encode.
QString joinUnder(const QString& root, const QString& relative);

} // namespace PathComponent
