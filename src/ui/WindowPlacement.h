#pragma once
// A window's place and size kept in the settings file between runs, under the window's name,
// and restored onto a screen that is there.
#include <string>

class QWidget;

// Writes AWindow's normal geometry and maximised state under AName (nothing without settings).
void SaveWindowPlacement(const QWidget& AWindow, const std::string& AName);
// Applies the stored placement, moved onto a screen when it lies outside every screen and cut
// to that screen's size; false when none was stored.
bool RestoreWindowPlacement(QWidget& AWindow, const std::string& AName);
