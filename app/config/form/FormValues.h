#pragma once
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// No value on a configuration form is shown until a read brings one. While a screen's values
// are being read, or could not be read, every value control under it shows none: a starting
// value or a default ("Pre-record: 0s", a slider at its left end, a field's last text) would
// read as the device's. The controls keep their values meanwhile; only what they show changes,
// so a value set while the form shows none appears once the form has its values:
// - switches and the check pictures draw no setting, sliders their groove without a handle,
//   drop-downs no choice, choice bars (a segmented control) are not shown;
// - fields draw no text, and value labels (made with setValue) their words only.
namespace FormValues {

// Shows `value` on `label` after its words ("Pre-record: 5s"; no words: the value alone), or
// the words only while the form the label is on shows no values.
void setValue(QLabel* label, const QString& words, const QString& value);

// Every value control under `form` (the form included) shows its value, or none.
void setBlank(QWidget* form, bool blank);
bool isBlank(const QWidget* form);

// Whether a control shows a value of the device's now (false for one that is not a value
// control, or holds no value).
bool showsValue(const QWidget* control);
// The visible controls under `form` that show a value, each as its class, name and text.
QStringList shown(const QWidget* form);

} // namespace FormValues
