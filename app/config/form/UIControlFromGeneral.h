#pragma once
#include <QVariantMap>
#include "form/ConfigMode.h"

// Turns form description entries ("Title", "DetailTitle", "style", "showArray", "strvalues",
// "intValues", "intValueType", "MainValue", "MaxValue") into row models with their controls.
class UIControlFromGeneral {
public:
    static ConfigMode* modeFromEntry(const QVariantMap& entry, QObject* owner = nullptr);
};
