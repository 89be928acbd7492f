#pragma once
// A Qt widget seen through the command layer's control interface: its role follows its class
// (spin box, check box, radio button, combo box, group box or other container) and its Tag is the
// widget's "tag" property. Main thread only.
#include "interfaces/CommandControl.h"

#include <memory>
#include <vector>

class QWidget;

// The widget's "tag" property; 0 when it has none.
int WidgetTag(const QWidget* AWidget);
void SetWidgetTag(QWidget* AWidget, int ATag);
// A Tag above this names a command; smaller Tags are array element numbers or radio values.
constexpr int KFirstBoundTag = 100;

class TQtCommandControl final : public ICommandControl {
public:
    explicit TQtCommandControl(QWidget* AWidget);
    ~TQtCommandControl() override;

    TCommandControlRole GetRole() const override;
    int GetTag() const override;
    bool GetChecked() const override;
    void SetChecked(bool AValue) override;
    double GetNumber() const override;
    void SetNumber(double AValue) override;
    void SetRange(double AMin, double AMax) override;
    void SetPresets(const std::string& ABasicPoints, const std::string& ASteps) override;
    int GetItemCount() const override;
    bool GetItemValue(int AIndex, int& AValue) const override;
    int GetItemIndex() const override;
    void SetItemIndex(int AIndex) override;
    // Tagged descendants (not below another tagged one), created once.
    std::vector<ICommandControl*> GetChildren() const override;

private:
    QWidget* FWidget;
    mutable std::vector<std::unique_ptr<TQtCommandControl>> FChildren;
    mutable bool FChildrenRead = false;
};
