#pragma once
#include <QList>
#include <QString>

class QMessageBox;

// The error toast of play windows that name their channel ("Channel 3", a line break, "The
// device disconnected"). When several windows report the same thing at once (every channel of a
// dropped device), the toast shown names them all ("Channel 1, 2, 3, 4 The device
// disconnected") instead of the last one alone. GUI thread only.
namespace ChannelToast {

// separator: what stands between the channel numbers and the text ("\n" or ":").
// A report of the same text and separator within kGatherMs of the previous one, while that
// toast is still shown, joins it.
void showError(int channelNumber, const QString& text, const QString& separator = QStringLiteral("\n"));

// The channel is well again (its window plays): it leaves the toast of that text and
// separator while that is shown, and the toast goes when it named no other channel.
void withdraw(int channelNumber, const QString& text, const QString& separator = QStringLiteral("\n"));

// The toast's text for these channel numbers (in the order reported, each once).
QString compose(const QList<int>& channels, const QString& text, const QString& separator);

inline constexpr int kGatherMs = 1500;

// The one-button alert of play windows that name their channel (a day without recordings):
// while an alert of the same words is open, another window's report joins it (its text names
// them all, with the many-channel words; one OK closes it) instead of opening a second alert.
// oneKey's text takes the channel number as %1, manyKey's the list ("2, 3, 4"). Returns the
// alert shown.
QMessageBox* showAlert(int channelNumber, const char* oneKey, const char* manyKey);

} // namespace ChannelToast
