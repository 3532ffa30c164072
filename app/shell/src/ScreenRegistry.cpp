#include "shell/ScreenRegistry.h"
#include <QHash>

namespace {
QHash<QString, ScreenRegistry::Maker>& Makers() {
    static QHash<QString, ScreenRegistry::Maker> m;  // GUI thread only
    return m;
}
} // namespace

void ScreenRegistry::registerScreen(const QString& className, Maker maker) {
    if (maker) Makers().insert(className, std::move(maker));
    else Makers().remove(className);
}

bool ScreenRegistry::has(const QString& className) { return Makers().contains(className); }

QWidget* ScreenRegistry::make(const QString& className) {
    auto it = Makers().constFind(className);
    return it == Makers().constEnd() ? nullptr : (*it)();
}
