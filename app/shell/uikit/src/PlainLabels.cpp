#include "shell/PlainLabels.h"
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {

class PlainLabelFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        // Polish comes once per widget, before its first showing; a cheap type test first.
        if (e->type() == QEvent::Polish)
            if (auto* l = qobject_cast<QLabel*>(obj); l && l->textFormat() == Qt::AutoText) l->setTextFormat(Qt::PlainText);
        return false;
    }
};

void InstallFilter() {
    // One filter per application object: the one it holds goes with it.
    static QPointer<QObject> installedOn;
    static QPointer<PlainLabelFilter> filter;
    auto* app = QCoreApplication::instance();
    if (!app || (installedOn == app && filter)) return;
    filter = new PlainLabelFilter(app);
    installedOn = app;
    app->installEventFilter(filter);
}

} // namespace

// With every application object, whichever program or test makes it.
Q_COREAPP_STARTUP_FUNCTION(InstallFilter)

namespace PlainLabels {

void install() { InstallFilter(); }

void allowOwnMarkup(QLabel* label) {
    if (!label) return;
    label->setProperty("ownMarkup", true);
    label->setTextFormat(Qt::RichText);
}

bool showsOutsideMarkup(const QLabel* label) {
    if (!label || label->property("ownMarkup").toBool()) return false;
    switch (label->textFormat()) {
    case Qt::PlainText: return false;
    case Qt::RichText: case Qt::MarkdownText: return true;
    default: return Qt::mightBeRichText(label->text());
    }
}

} // namespace PlainLabels
