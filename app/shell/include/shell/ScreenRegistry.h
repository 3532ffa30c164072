#pragma once
#include <QString>
#include <QWidget>
#include <functional>

// Screens of other areas that shell screens open by class name (the side menu's local
// recordings, album and push entries, the settings screen's account privacy): each area
// registers a maker for its screen at start-up, so the shell depends on no area.
namespace ScreenRegistry {
using Maker = std::function<QWidget*()>;
// A null maker removes the entry.
void registerScreen(const QString& className, Maker maker);
bool has(const QString& className);
// A new screen, or null when no area registered one.
QWidget* make(const QString& className);
} // namespace ScreenRegistry
