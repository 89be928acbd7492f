#pragma once
// Shared pieces of the UI tests: one QApplication for the whole run, a display storage filled
// with synthetic records, and pixel helpers.
#include "ecg/ECGStorage.h"
#include "ui/ECGTraces.h"

#include <QImage>

#include <functional>
#include <memory>

class QApplication;

QApplication& TestApp();

// Stores one record per millisecond of [AFrom, ATo]; AFill sets the record of each time.
void FillStorage(IECGStorage& AStorage, TKordavexTime AFrom, TKordavexTime ATo,
                 const std::function<void(TECGNewValues&)>& AFill);

inline bool PixelIs(const QImage& AImage, int AX, int AY, TFColor AColor) {
    if (AX < 0 || AY < 0 || AX >= AImage.width() || AY >= AImage.height()) return false;
    return (AImage.pixel(AX, AY) & 0xffffffu) == AColor;
}

// Processes window events until ACondition holds or AMs passed; returns ACondition().
bool PumpUntil(const std::function<bool()>& ACondition, int AMs = 10000);

// Everything the registry's journal wrote so far (its "J" files in the Journals folder).
std::string JournalText();

// Rows of column AX that carry AColor.
std::vector<int> RowsWithColor(const QImage& AImage, int AX, TFColor AColor);
