/*
 * Maps class names to screen factories in two tables: plain makers and makers that take a field
 * map. Registering in one table removes the name from the other, so a name has at most one maker,
 * and an empty maker unregisters it.
 */
#include "shell/ScreenRegistry.h"
#include <QHash>

namespace {
QHash<QString, ScreenRegistry::Maker>& Makers() {
    static QHash<QString, ScreenRegistry::Maker> m;  // GUI thread only
    return m;
}
QHash<QString, ScreenRegistry::ParamMaker>& ParamMakers() {
    static QHash<QString, ScreenRegistry::ParamMaker> m;
    return m;
}
} // namespace

void ScreenRegistry::registerScreen(const QString& className, Maker maker) {
    ParamMakers().remove(className);
    if (maker) Makers().insert(className, std::move(maker));
    else Makers().remove(className);
}

void ScreenRegistry::registerScreenWithFields(const QString& className, ParamMaker maker) {
    Makers().remove(className);
    if (maker) ParamMakers().insert(className, std::move(maker));
    else ParamMakers().remove(className);
}

bool ScreenRegistry::has(const QString& className) { return Makers().contains(className) || ParamMakers().contains(className); }

// A field-taking maker gets the map itself. Otherwise the plain maker builds the widget and each
// field is set as a property on it afterwards, so its constructor cannot see them.
QWidget* ScreenRegistry::make(const QString& className, const QVariantMap& fields) {
    auto p = ParamMakers().constFind(className);
    if (p != ParamMakers().constEnd()) return (*p)(fields);
    QWidget* w = make(className);
    if (w)
        for (auto it = fields.begin(); it != fields.end(); ++it) w->setProperty(it.key().toUtf8().constData(), it.value());
    return w;
}

QWidget* ScreenRegistry::make(const QString& className) {
    auto it = Makers().constFind(className);
    return it == Makers().constEnd() ? nullptr : (*it)();
}
