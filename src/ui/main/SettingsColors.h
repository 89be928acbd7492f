#pragma once
// Colours between the settings file's 0x00BBGGRR integers and the window toolkit's colours.
#include "interfaces/Settings.h"

#include <QColor>

QColor ColorFromBGR(TBGRColor AValue);
TBGRColor ColorToBGR(const QColor& AValue);
