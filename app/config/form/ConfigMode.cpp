#include "form/ConfigMode.h"

ConfigMode::~ConfigMode() {
    // Controls shown by a row belong to that row's widget tree until the row lets them go;
    // those not shown anywhere go with their model.
    QList<QWidget*> mine{combox.data(), swth.data(), slider.data(), sliderLab.data(), subBtn.data()};
    for (QWidget* w : mine)
        if (w && !w->parentWidget()) delete w;
}

int ConfigStyleFromText(const QString& text) {
    static const char* kNames[] = {nullptr,           "CellTypeNone",   "CellTypeIndicator", "CellTypeSwitch",
                                   "CellTypeCommbox", "CellTypeSlider", "CellTypeButton",    "CellTypePlaceHolder"};
    for (int i = 1; i < 8; ++i)
        if (text == QLatin1String(kNames[i])) return i;
    return 0;
}
