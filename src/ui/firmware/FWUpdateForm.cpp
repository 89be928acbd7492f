/*
 * Builds the firmware update dialog and serves as the view of a TFirmwareUpdateFlow. The flow
 * holds the update logic and drives this window through the view methods (ShowStep, progress,
 * SetButtons, CloseView). The window passes button clicks and its show and hide events on to the
 * flow. OfferFirmwareUpdate ties the two together: it builds the form on the stack, asks the flow
 * whether an update exists, and only then runs the dialog modally.
 */
#include "FWUpdateForm.h"

#include "core/Factory.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFWUpdateForm::TFWUpdateForm(std::shared_ptr<IKordavexDevice> ADevice, QWidget* AParent)
    : QDialog(AParent), FFlow(std::make_shared<TFirmwareUpdateFlow>(*this, std::move(ADevice))) {
    setWindowTitle(QStringLiteral("Firmware Update"));
    setAccessibleName(QStringLiteral("Firmware Update"));
    auto* Layout = new QVBoxLayout(this);
    FLogLabel = new QLabel(this);
    FLogLabel->setObjectName(QStringLiteral("LogLabel"));
    FLogLabel->setAccessibleName(QStringLiteral("Firmware update state"));
    FLogLabel->setStyleSheet(QStringLiteral("color: red"));
    FLogLabel->setWordWrap(true);
    FLogLabel->setText(QStringLiteral("A firmware update is available. To run the update, you should\n"
                                      "connect your Kordavex III Interface to the PC and then press \"Yes\".\n"
                                      "Do you want to update the firmware now?"));
    Layout->addWidget(FLogLabel);

    FDestinationRadioGroup =
        new QGroupBox(QStringLiteral("Destination (change this option only if requested by the hotline)"), this);
    FDestinationRadioGroup->setObjectName(QStringLiteral("DestinationRadioGroup"));
    auto* Columns = new QGridLayout(FDestinationRadioGroup);
    // The order of these captions is the index order ChosenDestination relies on: 0 is Default, 1
    // is Bank 0, 2 is Bank 1.
    const char* Items[] = {"Default", "Bank 0", "Bank 1"};
    for (int I = 0; I < 3; ++I) {
        FDestination[I] = new QRadioButton(QString::fromLatin1(Items[I]), FDestinationRadioGroup);
        Columns->addWidget(FDestination[I], 0, I);
    }
    // Default starts checked, so Yes sends fdDefault unless the user picks a bank.
    FDestination[0]->setChecked(true);
    Layout->addWidget(FDestinationRadioGroup);

    FProgressBar1 = new QProgressBar(this);
    FProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    FProgressBar1->setAccessibleName(QStringLiteral("Firmware transfer progress"));
    // The 0..100 range only covers the time before the flow runs; SetProgressMaximum later
    // replaces the maximum with the flow's own.
    FProgressBar1->setRange(0, 100);
    FProgressBar1->setValue(0);
    Layout->addWidget(FProgressBar1);

    auto* Buttons = new QHBoxLayout;
    FYesButton = new QPushButton(QStringLiteral("Yes"), this);
    FYesButton->setObjectName(QStringLiteral("YesButton"));
    FNoButton = new QPushButton(QStringLiteral("No"), this);
    FNoButton->setObjectName(QStringLiteral("NoButton"));
    FDiscardUpdateButton = new QPushButton(QStringLiteral("Discard update"), this);
    FDiscardUpdateButton->setObjectName(QStringLiteral("DiscardUpdateButton"));
    Buttons->addWidget(FYesButton);
    Buttons->addWidget(FNoButton);
    Buttons->addStretch();
    Buttons->addWidget(FDiscardUpdateButton);
    Layout->addLayout(Buttons);

    // The destination is read when Yes is clicked, not when the dialog opens.
    connect(FYesButton, &QPushButton::clicked, this, [this] { FFlow->Yes(ChosenDestination()); });
    // No goes through reject(), so it is refused the same way as Escape while the flow is busy or
    // transferring.
    connect(FNoButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(FDiscardUpdateButton, &QPushButton::clicked, this, [this] { FFlow->Discard(); });
}

// The flow is told the view is hidden before the widgets it drives are destroyed.
TFWUpdateForm::~TFWUpdateForm() { FFlow->Hide(); }

TFWDestination TFWUpdateForm::ChosenDestination() const {
    if (FDestination[1]->isChecked()) return fdBank0;
    if (FDestination[2]->isChecked()) return fdBank1;
    return fdDefault;
}

void TFWUpdateForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // The base class runs first, so the window is already shown when the flow starts its work.
    FFlow->Show();
}

void TFWUpdateForm::hideEvent(QHideEvent* AEvent) {
    // This is the reverse of showEvent: the flow stops using the view before Qt hides it.
    FFlow->Hide();
    QDialog::hideEvent(AEvent);
}

void TFWUpdateForm::reject() {
    // Never closed while the box is being opened or flashed (Escape, the window's close button).
    if (FFlow->Busy() || FFlow->Transferring()) return;
    QDialog::reject();
}

void TFWUpdateForm::ShowStep(const std::string& AText) { FLogLabel->setText(QString::fromStdString(AText)); }

void TFWUpdateForm::SetProgressMaximum(int AMaximum) { FProgressBar1->setMaximum(AMaximum); }

void TFWUpdateForm::SetProgress(int AValue) { FProgressBar1->setValue(AValue); }

void TFWUpdateForm::SetButtons(bool AEnabled, bool AYesVisible, bool ADiscardEnabled, bool ANoIsClose) {
    FYesButton->setVisible(AYesVisible);
    FYesButton->setEnabled(AEnabled);
    FNoButton->setEnabled(AEnabled);
    FNoButton->setText(ANoIsClose ? QStringLiteral("Close") : QStringLiteral("No"));
    FDiscardUpdateButton->setEnabled(ADiscardEnabled);
}

void TFWUpdateForm::ProcessEvents() { QApplication::processEvents(); }

// This calls QDialog::reject directly and skips the busy guard in reject(), so the flow itself can
// close the window even while it is busy or transferring.
void TFWUpdateForm::CloseView() { QDialog::reject(); }

bool OfferFirmwareUpdate(QWidget* AParent) {
    auto Device = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    // Without a device nothing is offered and the caller gets false.
    if (!Device) return false;
    TFWUpdateForm Form(Device, AParent);
    // With no update file the form is destroyed unshown; its destructor still calls Hide on the
    // flow.
    if (!Form.IsUpdateAvail()) return false;
    // exec blocks until the dialog closes, through No/Close or the flow's CloseView.
    Form.exec();
    return true;
}
