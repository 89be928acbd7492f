/*
 * Turns a push button into a hold control. A left mouse press or a non-repeated space press calls
 * StartHold, and the matching release calls EndHold. Losing focus, being hidden, window
 * deactivation or an enabled change also call EndHold. FHolding makes both calls idempotent, so
 * OnStart and OnStop come in pairs.
 */
#include "HoldButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

THoldButton::THoldButton(const QString& ACaption, QWidget* AParent) : QPushButton(ACaption, AParent) {
    setAutoRepeat(false);
}

void THoldButton::StartHold() {
    // A press on a disabled button, or during a running hold, is ignored.
    if (FHolding || !isEnabled()) return;
    FHolding = true;
    setDown(true);
    if (OnStart) OnStart();
}

void THoldButton::EndHold() {
    if (!FHolding) return;
    FHolding = false;
    setDown(false);
    if (OnStop) OnStop();
}

void THoldButton::mousePressEvent(QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::LeftButton) return QPushButton::mousePressEvent(AEvent);
    // Taking focus lets a later focus loss end the hold; for the left button, the base press
    // handler is not called.
    setFocus(Qt::MouseFocusReason);
    StartHold();
    AEvent->accept();
}

void THoldButton::mouseReleaseEvent(QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::LeftButton) return QPushButton::mouseReleaseEvent(AEvent);
    EndHold();
    AEvent->accept();
}

void THoldButton::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() != Qt::Key_Space) return QPushButton::keyPressEvent(AEvent);
    if (!AEvent->isAutoRepeat()) StartHold();
    AEvent->accept();
}

void THoldButton::keyReleaseEvent(QKeyEvent* AEvent) {
    if (AEvent->key() != Qt::Key_Space) return QPushButton::keyReleaseEvent(AEvent);
    if (!AEvent->isAutoRepeat()) EndHold();
    AEvent->accept();
}

void THoldButton::focusOutEvent(QFocusEvent* AEvent) {
    EndHold();
    QPushButton::focusOutEvent(AEvent);
}

void THoldButton::hideEvent(QHideEvent* AEvent) {
    EndHold();
    QPushButton::hideEvent(AEvent);
}

bool THoldButton::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::WindowDeactivate || AEvent->type() == QEvent::EnabledChange) EndHold();
    return QPushButton::event(AEvent);
}
