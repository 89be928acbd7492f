#pragma once
// The "Firmware Update" dialog: asks whether to update the adapter box's firmware, then shows the
// steps of the update flow (TFirmwareUpdateFlow) with a progress bar. The flow holds the logic; this
// class is its window.
#include "usb/FirmwareUpdateFlow.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QProgressBar;

class TFWUpdateForm final : public QDialog, public IFWUpdateView {
public:
    explicit TFWUpdateForm(std::shared_ptr<IKordavexDevice> ADevice, QWidget* AParent = nullptr);
    ~TFWUpdateForm() override;

    // True when an update file lies in either firmware folder.
    bool IsUpdateAvail() { return FFlow->IsUpdateAvail(); }
    TFirmwareUpdateFlow& Flow() const { return *FFlow; }

    QLabel* LogLabel() const { return FLogLabel; }
    QPushButton* YesButton() const { return FYesButton; }
    QPushButton* NoButton() const { return FNoButton; }
    QPushButton* DiscardUpdateButton() const { return FDiscardUpdateButton; }
    QProgressBar* ProgressBar1() const { return FProgressBar1; }
    // "Default", "Bank 0", "Bank 1".
    QRadioButton* Destination(int AIndex) const { return FDestination[AIndex]; }

    // IFWUpdateView
    void ShowStep(const std::string& AText) override;
    void SetProgressMaximum(int AMaximum) override;
    void SetProgress(int AValue) override;
    void SetButtons(bool AEnabled, bool AYesVisible, bool ADiscardEnabled, bool ANoIsClose) override;
    void ProcessEvents() override;
    void CloseView() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void reject() override;

private:
    TFWDestination ChosenDestination() const;

    std::shared_ptr<TFirmwareUpdateFlow> FFlow;
    QLabel* FLogLabel;
    QPushButton* FYesButton;
    QPushButton* FNoButton;
    QPushButton* FDiscardUpdateButton;
    QGroupBox* FDestinationRadioGroup;
    QRadioButton* FDestination[3];
    QProgressBar* FProgressBar1;
};

// Called by the main window once after start, before the simulation starts: shows the dialog
// (modal) when an update file is waiting. Returns whether it was shown.
bool OfferFirmwareUpdate(QWidget* AParent);
