#pragma once
#include <QLabel>
#include <QRect>

// The bold white title of the device screens' own bars, by text key (kept as "textKey"), at
// geometry (pixels).
QLabel* BarTitle(const char* key, const QRect& geometry);
