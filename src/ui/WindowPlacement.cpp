/*
 * Saves and restores a window's geometry and maximised flag through the settings object from
 * HeartIni. Without settings both do nothing, and restore returns false.
 */
#include "WindowPlacement.h"

#include "interfaces/Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void SaveWindowPlacement(const QWidget& AWindow, const std::string& AName) {
    IHeartIni* Ini = HeartIni();
    if (!Ini) return;
    TWindowPlacement P;
    // normalGeometry keeps the un-maximised size of a maximised window; when it is invalid, the
    // current geometry is stored instead.
    const QRect R = AWindow.normalGeometry().isValid() ? AWindow.normalGeometry() : AWindow.geometry();
    P.Valid = true;
    P.Left = R.x();
    P.Top = R.y();
    P.Width = R.width();
    P.Height = R.height();
    P.Maximized = AWindow.isMaximized();
    Ini->SetWindowPlacement(AName, P);
}

bool RestoreWindowPlacement(QWidget& AWindow, const std::string& AName) {
    IHeartIni* Ini = HeartIni();
    if (!Ini) return false;
    const TWindowPlacement P = Ini->GetWindowPlacement(AName);
    if (!P.Valid) return false;
    QRect R(P.Left, P.Top, P.Width, P.Height);
    // Only onto a screen that is there: otherwise the primary screen's free area.
    const QScreen* Target = nullptr;
    for (const QScreen* S : QGuiApplication::screens())
        if (S->availableGeometry().intersects(R)) Target = S;
    if (!Target) Target = QGuiApplication::primaryScreen();
    if (Target) {
        const QRect A = Target->availableGeometry();
        R.setWidth(std::min(R.width(), A.width()));
        R.setHeight(std::min(R.height(), A.height()));
        // The rectangle is first cut to the screen, then moved to its top left only if it still
        // sticks out. A 1600 by 900 rectangle on a 1280 by 1024 area becomes 1280 by 900; unless
        // it is then fully inside, it moves to the corner.
        if (!A.contains(R)) R.moveTo(A.topLeft());
    }
    AWindow.setGeometry(R);
    // The maximised flag is added to the window's current state without clearing other flags.
    if (P.Maximized) AWindow.setWindowState(AWindow.windowState() | Qt::WindowMaximized);
    return true;
}
