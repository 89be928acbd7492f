#pragma once
// A button that acts while it is held: pressed by the mouse or the space key, released by the
// mouse, the space key, or anything that takes the hold away (focus moves, the window is
// deactivated or hidden, a message box opens mid-hold). A key's auto-repeat sends nothing, and
// one press gives exactly one release.
#include <QPushButton>

#include <functional>

class THoldButton final : public QPushButton {
public:
    explicit THoldButton(const QString& ACaption, QWidget* AParent = nullptr);

    std::function<void()> OnStart;
    std::function<void()> OnStop;
    bool Holding() const { return FHolding; }
    // Ends a running hold as a release would (the window calls it when it loses the user).
    void EndHold();

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    bool FHolding = false;
    void StartHold();
};
