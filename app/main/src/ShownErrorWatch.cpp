// What the screens show going wrong, heard in one place for the runs that check the application.
#include "main/ShownErrorWatch.h"
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include "binding/NotReadBanner.h"
#include "playback/PlayBackWindow.h"
#include "shell/AppState.h"
#include "shell/PlayStateWords.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"

namespace {

// A play window's lasting words that are no fault: a recording played to its end, a day
// without recordings.
bool TellsOfAFault(const QString& key) {
    return key != QLatin1String(PlayBackWindow::kStateEnded) && key != QLatin1String(PlayBackWindow::kStateNoRecord);
}

// simplified() also trims the ends and folds runs of spaces, so texts that differ only in wrapping
// give the same line.
QString OneLine(QString words) { return words.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(); }

} // namespace

ShownErrorWatch::ShownErrorWatch(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    watchHud(&ProgressHUD::instance());
    // The listener holds a bare this, which is why the destructor clears it before the object
    // goes.
    PlayStateWords::setListener([this](const QString& key, const QString& text) {
        if (TellsOfAFault(key)) hear(topScreen(), text);
    });
}

ShownErrorWatch::~ShownErrorWatch() {
    PlayStateWords::setListener(nullptr);
    // qApp is null once the application object has been destroyed, which can happen before this
    // watch goes.
    if (qApp) qApp->removeEventFilter(this);
}

void ShownErrorWatch::expect(const QStringList& words) { m_expected = words; }

QWidget* ShownErrorWatch::topScreen() {
    auto* menu = qobject_cast<SideMenuContainer*>(AppState::instance().menuController.data());
    return menu ? menu->top() : nullptr;
}

QString ShownErrorWatch::screenName(QWidget* w) {
    if (!w) return QStringLiteral("the window");
    const QString kind = QString::fromLatin1(w->metaObject()->className());
    // isVisibleTo(w) asks whether the label would show if w did, so a title still counts while the
    // screen itself is hidden. The first such label with text wins; without one the class name
    // stands alone.
    for (QLabel* title : w->findChildren<QLabel*>(QStringLiteral("titleLabel")))
        if (title->isVisibleTo(w) && !title->text().isEmpty())
            return QStringLiteral("\"%1\" (%2)").arg(OneLine(title->text()), kind);
    return kind;
}

void ShownErrorWatch::watchHud(ProgressHUD* hud) {
    if (m_hud == hud) return;
    m_hud = hud;
    connect(hud, &ProgressHUD::presented, this, &ShownErrorWatch::hudPresented);
}

void ShownErrorWatch::hudPresented(int kind, const QString& text) {
    if (kind == ProgressHUD::Error) hear(topScreen(), text);
}

// Catches banners that are already up, for which no further Show event comes. Calling it again
// adds nothing, because hear drops repeats.
void ShownErrorWatch::look(QWidget* screen) {
    if (!screen) return;
    for (NotReadBanner* b : screen->findChildren<NotReadBanner*>())
        if (b->isVisibleTo(screen)) hear(b->parentWidget(), b->text());
}

bool ShownErrorWatch::eventFilter(QObject* o, QEvent* e) {
    // The filter only listens; returning false lets the event go on to its widget.
    if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
    if (auto* hud = qobject_cast<ProgressHUD*>(o)) {
        // A new overlay (the old one went with its window): heard from its first message on,
        // which it sends after it shows.
        watchHud(hud);
    } else if (auto* banner = qobject_cast<NotReadBanner*>(o)) {
        hear(banner->parentWidget(), banner->text());
    } else if (auto* box = qobject_cast<QMessageBox*>(o)) {
        if (box->icon() == QMessageBox::Critical || box->icon() == QMessageBox::Warning) hear(topScreen(), box->text());
    }
    return false;
}

void ShownErrorWatch::hear(QWidget* screen, const QString& words) {
    const QString line = OneLine(words);
    if (line.isEmpty()) return;
    const QString name = screenName(screen);
    // Repeats are judged by screen name and line together, so the same words on two differently
    // named screens count twice. The separator keeps the two parts from running together into an
    // equal key.
    const QString said = name + QChar(0x1f) + line;
    if (m_said.contains(said)) return;
    m_said.insert(said);
    bool expected = m_expectAll;
    // An empty entry is skipped because contains() is true for empty text, which would make every
    // error an expected one.
    for (const QString& w : m_expected)
        if (!w.isEmpty() && line.contains(OneLine(w))) expected = true;
    if (!expected) ++m_heard;
    emit shown(name, line, expected);
}
