/*
 * Merges the same message for several channels into one toast or alert instead of showing one per
 * channel. The toast's state lives in last(), shared by showError and withdraw; showAlert keeps
 * its own. Before adding to a message, each checks that its own is still on screen.
 */
#include "shell/ChannelToast.h"
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"

namespace ChannelToast {

namespace {
// shown is the exact text last given to the HUD; if hud.text() differs, someone else's message has
// replaced it.
struct Last {
    QString text, separator, shown;
    QList<int> channels;
    int64_t atMs = 0;
};
Last& last() {
    static Last l;
    return l;
}
} // namespace

// Channels 1 and 3 with separator ": " and text "Offline" give the translated "Channel" followed
// by " 1, 3: Offline".
QString compose(const QList<int>& channels, const QString& text, const QString& separator) {
    QStringList numbers;
    for (int c : channels) numbers << QString::number(c);
    return GUI::GUI_TS("Channel") + u' ' + numbers.join(QStringLiteral(", ")) + separator + text;
}

void showError(int channelNumber, const QString& text, const QString& separator) {
    Last& l = last();
    ProgressHUD& hud = ProgressHUD::instance();
    const int64_t now = TimerHost()->nowMs();
    // atMs is renewed by each call, so the gathering time runs from the latest message, not the
    // first.
    const bool joins = l.text == text && l.separator == separator && now - l.atMs <= kGatherMs &&
                       hud.isShown() && hud.text() == l.shown;
    if (!joins) {
        l.channels.clear();
        l.text = text;
        l.separator = separator;
    }
    // In the channels' order, whatever order their answers came in.
    if (!l.channels.contains(channelNumber)) l.channels.insert(std::lower_bound(l.channels.begin(), l.channels.end(), channelNumber), channelNumber);
    l.atMs = now;
    l.shown = compose(l.channels, text, separator);
    hud.showError(l.shown);
}

QMessageBox* showAlert(int channelNumber, const char* oneKey, const char* manyKey) {
    // QPointer turns null when the box is deleted, so a closed alert is never touched.
    static QPointer<QMessageBox> open;
    static QList<int> channels;
    static QString keys;
    const QString these = QString::fromLatin1(oneKey) + u'|' + QString::fromLatin1(manyKey);
    const bool joins = open && open->isVisible() && keys == these;
    if (!joins) {
        channels.clear();
        keys = these;
    }
    // Inserted in sorted order and once only: 3, 1, 3 gives 1, 3.
    if (!channels.contains(channelNumber)) channels.insert(std::lower_bound(channels.begin(), channels.end(), channelNumber), channelNumber);
    QStringList numbers;
    for (int c : channels) numbers << QString::number(c);
    const QString text = channels.size() == 1 ? GUI::GUI_TS(oneKey).arg(channels.first())
                                              : GUI::GUI_TS(manyKey).arg(numbers.join(QStringLiteral(", ")));
    if (joins) {
        open->setInformativeText(text);
        return open;
    }
    open = UIHelpers::showAlertWithTitle(QString(), text, GUI::GUI_TS("OK"));
    return open;
}

void withdraw(int channelNumber, const QString& text, const QString& separator) {
    Last& l = last();
    ProgressHUD& hud = ProgressHUD::instance();
    // Does nothing unless this very toast is showing with this channel in it, so another message
    // is never dismissed.
    if (l.text != text || l.separator != separator || !l.channels.contains(channelNumber) || !hud.isShown() ||
        hud.text() != l.shown)
        return;
    l.channels.removeAll(channelNumber);
    if (l.channels.isEmpty()) {
        l.shown.clear();
        hud.dismiss();
        return;
    }
    // The remaining channels are shown anew; atMs is not renewed.
    l.shown = compose(l.channels, text, separator);
    hud.showError(l.shown);
}

} // namespace ChannelToast
