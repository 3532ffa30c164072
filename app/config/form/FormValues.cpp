#include "form/FormValues.h"
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVariant>
#include "form/ExpansionTableViewCell.h"
#include "form/UICommbox.h"
#include "form/UISlider.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"

namespace {

// On the form: it shows no values now.
const char* const kBlank = "formValuesBlank";
// On a value label: its words and value.
const char* const kWords = "formWords";
const char* const kValue = "formValue";
// On a field that draws nothing.
const char* const kFieldBlank = "formFieldBlank";
// On a choice bar hidden while its form shows no values.
const char* const kHiddenBlank = "formHiddenBlank";

bool BlankAbove(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kBlank).toBool()) return true;
    return false;
}

void ShowLabel(QLabel* l) {
    const QString words = l->property(kWords).toString();
    const QString value = l->property(kValue).toString();
    const bool blank = BlankAbove(l);
    if (words.isEmpty()) l->setText(blank ? QString() : value);
    else l->setText(blank ? FormLabel::text(words) : FormLabel::withValue(words, value));
}

// A field keeps its text (the screen reads and writes it as ever, also while it shows none)
// and draws nothing: no text, no note in its place, no cursor.
class FieldBlanker : public QObject {
public:
    static FieldBlanker& instance() {
        static FieldBlanker b;
        return b;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        return e->type() == QEvent::Paint && o->property(kFieldBlank).toBool();
    }
};

void BlankField(QLineEdit* f, bool blank) {
    if (f->property(kFieldBlank).toBool() == blank) return;
    f->setProperty(kFieldBlank, blank);
    if (blank) {
        f->removeEventFilter(&FieldBlanker::instance());
        f->installEventFilter(&FieldBlanker::instance());
    }
    f->update();
}

// A choice bar shows one of its choices selected, whatever it is: it goes while the form has
// no values, and comes back only if it was shown.
void BlankChoiceBar(QTabBar* bar, bool blank) {
    if (blank) {
        if (bar->isHidden()) return;
        bar->setProperty(kHiddenBlank, true);
        bar->hide();
    } else if (bar->property(kHiddenBlank).toBool()) {
        bar->setProperty(kHiddenBlank, false);
        bar->show();
    }
}

} // namespace

namespace FormValues {

void setValue(QLabel* label, const QString& words, const QString& value) {
    if (!label) return;
    label->setProperty(kWords, words);
    label->setProperty(kValue, value);
    ShowLabel(label);
}

bool isBlank(const QWidget* form) { return BlankAbove(form); }

void setBlank(QWidget* form, bool blank) {
    if (!form) return;
    form->setProperty(kBlank, blank);
    QList<QWidget*> all = form->findChildren<QWidget*>();
    all.prepend(form);
    for (QWidget* w : all) {
        // One nested in a form of its own that shows no values stays blank.
        const bool b = blank || BlankAbove(w);
        if (auto* s = qobject_cast<UISwitch*>(w)) s->setBlank(b);
        else if (auto* s = qobject_cast<UISlider*>(w)) s->setBlank(b);
        else if (auto* c = qobject_cast<UICommbox*>(w)) c->setBlank(b);
        else if (auto* p = qobject_cast<SelectPictureButton*>(w)) p->setBlank(b);
        else if (auto* f = qobject_cast<QLineEdit*>(w)) BlankField(f, b);
        else if (auto* t = qobject_cast<QTabBar*>(w)) BlankChoiceBar(t, b);
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->property(kValue).isValid()) ShowLabel(l);
    }
}

bool showsValue(const QWidget* w) {
    if (auto* s = qobject_cast<const UISwitch*>(w)) return s->showsValue();
    if (auto* s = qobject_cast<const UISlider*>(w)) return s->showsValue();
    if (auto* c = qobject_cast<const UICommbox*>(w)) return c->showsValue();
    if (auto* p = qobject_cast<const SelectPictureButton*>(w)) return p->showsValue();
    if (auto* f = qobject_cast<const QLineEdit*>(w)) return !f->property(kFieldBlank).toBool() && !f->text().isEmpty();
    if (auto* t = qobject_cast<const QTabBar*>(w)) return !t->isHidden() && t->count() > 0;
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->property(kValue).isValid() && !BlankAbove(l) && !l->property(kValue).toString().isEmpty();
    return false;
}

QStringList shown(const QWidget* form) {
    QStringList out;
    if (!form) return out;
    for (const QWidget* c : form->findChildren<QWidget*>()) {
        if (!c->isVisible() || !showsValue(c)) continue;
        QString what = QString::fromLatin1(c->metaObject()->className()) + u' ' + c->objectName();
        if (auto* l = qobject_cast<const QLabel*>(c)) what += QStringLiteral(": ") + l->text();
        if (auto* f = qobject_cast<const QLineEdit*>(c)) what += QStringLiteral(": ") + f->text();
        out << what;
    }
    return out;
}

} // namespace FormValues
