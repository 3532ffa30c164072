#pragma once
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include "form/UICommbox.h"
#include "form/UISlider.h"
#include "shell/UISwitch.h"

// Row styles of a form.
enum ConfigCellStyle {
    CellTypeOther = 0,
    CellTypeNone = 1,
    CellTypeIndicator = 2,
    CellTypeSwitch = 3,
    CellTypeCommbox = 4,
    CellTypeSlider = 5,
    CellTypeButton = 6,
    CellTypePlaceHolder = 7,
};

// Tags of the controls a form row carries.
enum ConfigControlTag {
    kTagCommbox = 1001,
    kTagSwitch = 1002,
    kTagSlider = 1003,
    kTagSliderLabel = 1004,
    kTagButton = 1005,
};

// The model of one form row: title key, style and the control it carries. The model owns
// its controls; a row shows them while it is filled from the model.
class ConfigMode : public QObject {
    Q_OBJECT
public:
    explicit ConfigMode(QObject* parent = nullptr) : QObject(parent) {}
    ~ConfigMode() override;

    QString title;       // text key
    QString detailTitle; // already translated
    int style = 0;
    QPointer<UICommbox> combox;
    QPointer<UISwitch> swth;
    QPointer<UISlider> slider;
    QPointer<QLabel> sliderLab;
    QPointer<QPushButton> subBtn;
    QStringList showArray;
    QStringList strvalues;
    QList<int> intValues;
    bool CellTypeValid = true;
    int intValueType = 10;
    qint64 tag = 0;
};

// The style number of a form description's style text ("CellTypeSwitch" ...), 0 otherwise.
int ConfigStyleFromText(const QString& text);

// Gives a control the tag a test or a screen finds it by.
inline void SetViewTag(QWidget* w, int tag) { w->setProperty("tag", tag); }
inline int ViewTag(const QWidget* w) { return w->property("tag").toInt(); }
