#pragma once
#include <QString>
#include <QVariantMap>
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

// Screens that take fields from their opener (the device configuration menu: "devID",
// "channelNum", ...). A plain maker's screen gets each field as a property instead.
using ParamMaker = std::function<QWidget*(const QVariantMap& fields)>;
void registerScreenWithFields(const QString& className, ParamMaker maker);
QWidget* make(const QString& className, const QVariantMap& fields);
} // namespace ScreenRegistry
