/*
 * Shows one classroom role's state, ports, pending count and error texts, all read from the
 * classroom menu's getters. Refresh rebuilds everything and runs on attach, on each Changed
 * signal, on the Refresh button and after clearing errors. On close, the form removes itself from
 * the form factory.
 */
#include "ConnectionDetailsForm.h"

#include "ClassroomMenu.h"
#include "ui_ConnectionDetailsForm.h"

#include <QCloseEvent>
#include <QPushButton>

TConnectionDetailsForm::TConnectionDetailsForm(QWidget* AOwner)
    : QDialog(AOwner), FUi(std::make_unique<Ui::ConnectionDetailsForm>()) {
    FUi->setupUi(this);
    QObject::connect(FUi->btnRefresh, &QPushButton::clicked, this, [this]() { Refresh(); });
    // Both modules are cast to their common remote base so one loop clears each. An absent module
    // is skipped, and the display refreshes even without a menu.
    QObject::connect(FUi->btnClearErrors, &QPushButton::clicked, this, [this]() {
        if (FClassroom)
            for (auto M : {std::static_pointer_cast<IRemoteModule>(FClassroom->Master()),
                           std::static_pointer_cast<IRemoteModule>(FClassroom->Slave())})
                if (M) M->ClearErrors();
        Refresh();
    });
    QObject::connect(FUi->btnClose, &QPushButton::clicked, this, [this]() { close(); });
}

TConnectionDetailsForm::~TConnectionDetailsForm() = default;

void TConnectionDetailsForm::SetClassroom(TClassroomMenu* AClassroom) {
    // The old connection is cut first, so a replaced menu no longer triggers refreshes.
    QObject::disconnect(FChanged);
    FClassroom = AClassroom;
    if (AClassroom)
        FChanged = QObject::connect(AClassroom, &TClassroomMenu::Changed, this, [this]() { Refresh(); });
    Refresh();
}

void TConnectionDetailsForm::Refresh() {
    if (!FClassroom) return;
    const TClassroomMenu& C = *FClassroom;
    const TClassroomSettings& S = C.Settings();
    // The role that is active, else the one this PC may take.
    const bool Trainer = C.MasterState().Event >= ceConnected ||
                         (C.Slave() && !C.Slave()->GetEnabled() && C.Master() && C.Master()->GetEnabled());
    const TClassroomState& State = Trainer ? C.MasterState() : C.SlaveState();
    FUi->lblRole->setText(Trainer ? QStringLiteral("Trainer") : QStringLiteral("Trainee"));
    FUi->lblState->setText(QString::fromStdString(ConnectEventText(State.Event, Trainer)));
    FUi->lblServer->setText(Trainer ? QStringLiteral("this PC") : QString::fromStdString(S.ServerIP));
    FUi->lblFirebirdPort->setText(QString::number(S.FirebirdPort));
    FUi->lblBroadcastPort->setText(QString::number(S.BroadcastPort));
    FUi->lblTraineeName->setText(Trainer ? QString() : QString::fromStdString(S.SlaveName));
    // Stays 0 when the role's module is absent.
    int Pending = 0;
    if (Trainer && C.Master())
        Pending = C.Master()->GetPendingCommands();
    else if (!Trainer && C.Slave())
        Pending = C.Slave()->GetPendingCommands();
    FUi->lblPending->setText(QString::number(Pending));
    FUi->lblLastError->setText(QString::fromStdString(State.Error));
    std::shared_ptr<IRemoteModule> Module = Trainer ? std::static_pointer_cast<IRemoteModule>(C.Master())
                                                    : std::static_pointer_cast<IRemoteModule>(C.Slave());
    // Empty when the chosen role has no module.
    FUi->txtErrors->setPlainText(Module ? QString::fromStdString(Module->GetAllErrors()) : QString());
}

void TConnectionDetailsForm::closeEvent(QCloseEvent* AEvent) {
    QDialog::closeEvent(AEvent);
    TFormFactory::Remove(this);
}
