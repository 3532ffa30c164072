/*
 * Fills a reusable table row from a ConfigMode and borrows that model's controls while the row
 * shows it. createShowControlWith is the entry point: it sets the texts, lets setConfigMode detach
 * what the previous model left behind, then runs the create methods, of which the one matching the
 * style attaches its control. The dimming view is raised last so that it lies over whatever was
 * attached. heightFor measures the detail text with the same font and width as the filling code,
 * so the two must change together.
 */
#include "form/ConfigCell.h"
#include <QFontMetrics>
#include <QPainter>
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/Points.h"

namespace {
// The disclosure chevron of an indicator row.
class Chevron : public QWidget {
public:
    // Mouse events pass through the chevron to the row beneath it.
    explicit Chevron(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(199, 199, 204), 2));
        // The two strokes meet at the tip right of the centre: in a 20 by 20 widget they run from
        // (7,4) to (13,10) and back to (7,16).
        const double cx = width() / 2.0, cy = height() / 2.0;
        p.drawLine(QPointF(cx - 3, cy - 6), QPointF(cx + 3, cy));
        p.drawLine(QPointF(cx + 3, cy), QPointF(cx - 3, cy + 6));
    }
};

QFont SystemFont(double size) {
    QFont f;
    f.setPixelSize(Points::pt(size));
    return f;
}
} // namespace

ConfigCell::ConfigCell(const QString& reuseIdentifier, QWidget* parent) : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("ConfigCell"));
    // Both labels are made before any control is attached, so they lie under it. The title is as
    // wide as the screen and would otherwise cover the control on the right.
    titleLable();
    detailLable();
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

QLabel* ConfigCell::titleLable() {
    if (!m_title) {
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("titleLable"));
        m_title->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
    }
    return m_title;
}

QLabel* ConfigCell::detailLable() {
    if (!m_detail) {
        m_detail = new QLabel(this);
        m_detail->setObjectName(QStringLiteral("detailLable"));
        m_detail->setFont(SystemFont(12));
        m_detail->setStyleSheet(QStringLiteral("color:rgb(119,119,119);"));
        m_detail->setWordWrap(true);
    }
    return m_detail;
}

QWidget* ConfigCell::grayView() {
    if (!m_gray) {
        m_gray = new QWidget(this);
        m_gray->setObjectName(QStringLiteral("grayView"));
        m_gray->setGeometry(Points::rect(0, 0, Points::screenWidth(), 200));
        m_gray->setAttribute(Qt::WA_StyledBackground);
        m_gray->setStyleSheet(QStringLiteral("background:rgba(0,0,0,102);"));
        // The property merely records the opacity; the painted value is the style sheet's 102 of
        // 255, which is 0.4.
        m_gray->setProperty("alpha", 0.4);
        m_gray->hide();
    }
    return m_gray;
}

QString ConfigCell::accessoryType() const {
    // isHidden tells whether the chevron itself was hidden, so the answer also holds while the row
    // is not on screen.
    return m_accessory && !m_accessory->isHidden() ? QStringLiteral("disclosure") : QString();
}

double ConfigCell::reservedWidth(const ConfigMode* mode, bool tablet) {
    switch (mode->style) {
    case CellTypeSwitch:
        return 60;
    case CellTypeIndicator:
        return tablet ? 60 : 0;
    case CellTypeCommbox:
        // Estimated from the first entry alone, at 7 points a character: an entry of 5 characters
        // reserves 7 * 5 + 80 = 115 points.
        return mode->showArray.isEmpty() ? 0 : 7.0 * mode->showArray.first().size() + 80;
    default:
        return 0;
    }
}

// A null model gets the plain title height. Otherwise the text starts 40 points down and has 10
// below it, so a detail text 30 points high gives a row of 40 + 30 + 10 = 80.
double ConfigCell::heightFor(const ConfigMode* mode) {
    if (!mode || mode->detailTitle.isEmpty()) return kTitleHeight;
    const int w = Points::pt(Points::screenWidth() - reservedWidth(mode) - 40);
    QFontMetrics fm(SystemFont(12));
    // The huge height leaves the width as the one limit for wrapping, and the lower bound of 1
    // keeps the rectangle valid when the reserved width uses up the screen.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, w), 100000), Qt::TextWordWrap, mode->detailTitle);
    return std::max(kTitleHeight, 40 + Points::fromPx(r.height()) + 10);
}

void ConfigCell::createShowControlWith(ConfigMode* mode) {
    if (!mode) return;
    m_titleKey = mode->title;
    // The words before a value (a switch, a list, a slider) are a label and end in a colon;
    // a row that only opens another page or acts keeps its words as they are.
    const QString words = GUI::GUI_TS(mode->title.toUtf8().constData());
    const bool label = mode->style == CellTypeSwitch || mode->style == CellTypeCommbox || mode->style == CellTypeSlider;
    titleLable()->setText(label ? FormLabel::text(words) : words);
    // Keeps the untranslated key on the label, next to the translated words it shows.
    titleLable()->setProperty("textKey", mode->title);
    detailLable()->setText(mode->detailTitle);
    titleLable()->setGeometry(Points::rect(20, 0, Points::screenWidth(), 50));
    if (!mode->detailTitle.isEmpty()) {
        const double w = Points::screenWidth() - reservedWidth(mode) - 40;
        QFontMetrics fm(SystemFont(12));
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, Points::pt(w)), 100000), Qt::TextWordWrap,
                                        mode->detailTitle);
        detailLable()->setGeometry(Points::pt(20), Points::pt(40), r.width(), r.height());
        detailLable()->show();
    } else {
        detailLable()->hide();
    }
    // Has to come before the create methods: it detaches every control it finds and clears the
    // pointers they set.
    setConfigMode(mode);
    createCommbox(mode);
    createSwitch(mode);
    createSlider(mode);
    createSelectedBtn(mode);
    createGrayView(mode);
}

// Puts the row in a neutral state for the new model, which must not be null. The row's own views
// stay; controls are recognised by type.
void ConfigCell::setConfigMode(ConfigMode* mode) {
    grayView()->setVisible(!mode->CellTypeValid);
    // Controls left from an earlier model of this reused row.
    const QObjectList kids = children(); // a copy: letting go changes the list
    for (QObject* o : kids) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == m_title || w == m_detail || w == m_gray || w == m_accessory) continue;
        const bool control = qobject_cast<UICommbox*>(w) || qobject_cast<UISwitch*>(w) ||
                             qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w);
        // The title and detail are labels as well, so a slider's value label is told apart by its
        // tag; without kTagSliderLabel it would stay in the row.
        const bool valueLabel = qobject_cast<QLabel*>(w) && ViewTag(w) == kTagSliderLabel;
        if (control || valueLabel) {
            w->hide();
            // Without a parent the control is its model's to delete again, and it no longer dies
            // with this row.
            w->setParent(nullptr);
        }
    }
    // Without this, a slider or button shown before would go on calling this row, and filling
    // twice from one model would connect it twice.
    disconnect(m_sliderConn);
    disconnect(m_btnConn);
    m_swch = nullptr;
    m_combox = nullptr;
    m_slider = nullptr;
    m_subLable = nullptr;
    m_subBtn = nullptr;
    if (mode->style == CellTypeIndicator) {
        if (!m_accessory) m_accessory = new Chevron(this);
        m_accessory->setGeometry(Points::rect(Points::screenWidth() - 30, 15, 20, 20));
        m_accessory->show();
    } else if (m_accessory) {
        m_accessory->hide();
    }
    // Controls attached afterwards take the enabled state over from the row.
    setEnabled(mode->CellTypeValid);
}

void ConfigCell::createCommbox(ConfigMode* mode) {
    if (mode->style != CellTypeCommbox || !mode->combox) return;
    m_combox = mode->combox;
    // Empty lists are not passed on, so the control keeps the entries it already has.
    if (!mode->showArray.isEmpty()) m_combox->setShowArray(mode->showArray);
    if (!mode->intValues.isEmpty()) m_combox->setIntValues(mode->intValues);
    if (!mode->strvalues.isEmpty()) m_combox->setStrvalues(mode->strvalues);
    m_combox->setParent(this);
    // setParent hides a widget, so each attached control must be shown again.
    m_combox->show();
}

void ConfigCell::createSwitch(ConfigMode* mode) {
    if (mode->style != CellTypeSwitch || !mode->swth) return;
    m_swch = mode->swth;
    m_swch->setParent(this);
    m_swch->show();
}

void ConfigCell::createSlider(ConfigMode* mode) {
    if (mode->style != CellTypeSlider || !mode->slider) return;
    m_subLable = mode->sliderLab;
    m_slider = mode->slider;
    // The connection is kept so that setConfigMode can cut it when the row changes its model.
    m_sliderConn = connect(m_slider.data(), &UISlider::valueChangedF, this, &ConfigCell::sliderValueChanged);
    if (m_subLable) {
        m_subLable->setParent(this);
        m_subLable->show();
    }
    m_slider->setParent(this);
    m_slider->show();
}

// Runs on the slider's signal and not while the row is filled, so until the first change the label
// keeps the text it came with. The cast drops any fraction: 7.9 shows as 7.
void ConfigCell::sliderValueChanged() {
    if (m_slider && m_subLable) m_subLable->setText(QString::asprintf("%d", (int)m_slider->value()));
}

void ConfigCell::createSelectedBtn(ConfigMode* mode) {
    if (mode->style != CellTypeButton || !mode->subBtn) return;
    m_subBtn = mode->subBtn;
    m_subBtn->setStyleSheet(QStringLiteral("QPushButton{color:rgba(119,119,119,255);}"));
    m_btnConn = connect(m_subBtn.data(), &QPushButton::clicked, this, &ConfigCell::repairDeviceTime);
    m_subBtn->setParent(this);
    m_subBtn->show();
}

void ConfigCell::repairDeviceTime() {
    // The delegate is optional and not owned; it has to outlive the row or be reset before it
    // goes.
    if (m_delegate) m_delegate->superRepairDeviceTime();
}

// Must follow the attaching of controls, since each newly parented widget lands on top of its
// siblings.
void ConfigCell::createGrayView(ConfigMode*) { grayView()->raise(); }
