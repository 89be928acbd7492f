#pragma once
// Shared pieces of the UI tests: one QApplication for the whole run, a display storage filled
// with synthetic records, and pixel helpers.
#include "ecg/ECGStorage.h"
#include "ui/ECGTraces.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QApplication;

QApplication& TestApp();

// A data root of its own (temp folder + AName + pid) and the registry with the engine's
// components (core, heart model, ECG, commands) and ARegisterMore's, created, linked and
// initialised; the heart loop at normal priority. StopEngine undoes it.
std::filesystem::path StartEngine(const std::string& AName, const std::function<void()>& ARegisterMore = {});
void StopEngine(const std::filesystem::path& ADataRoot);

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
