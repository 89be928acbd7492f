/*
 * Lets a trainee pick the classroom trainer, either by a typed IPv4 address and database port or
 * by a broadcast search, and saves the choice before closing. "Connect" runs Connect, which
 * validates the fields and then either calls Store directly or starts TServerSearch. The search's
 * result arrives in Found, which also ends in Store. SetBusy locks the inputs while a search runs,
 * and Connect refuses to start a second search. Store writes the broadcast port, server address,
 * database port and trainee name to the settings interface, then accepts the dialog.
 */
#include "ConnectDBSlaveForm.h"

#include "core/Factory.h"
#include "interfaces/Settings.h"
#include "ui_ConnectDBSlaveForm.h"

#include <QEvent>
#include <QPushButton>
#include <QSpinBox>

#include <arpa/inet.h>

namespace {
// Level 2 is the default for every entry this file writes.
void Journal(const std::string& AText, int ALevel = 2) {
    TKordavexFactory::Journal()->Write(AText, ALevel);
}
bool IsIPv4(const std::string& AText) {
    in_addr A{};
    return ::inet_pton(AF_INET, AText.c_str(), &A) == 1;
}
} // namespace

TConnectDBSlaveForm::TConnectDBSlaveForm(QWidget* AOwner)
    : QDialog(AOwner), FUi(std::make_unique<Ui::ConnectDBSlaveForm>()) {
    FUi->setupUi(this);
    setObjectName(QStringLiteral("ConnectDBSlaveForm"));
    QPushButton* Ok = FUi->btnBox->button(QDialogButtonBox::Ok);
    Ok->setText(QStringLiteral("&Connect"));
    Ok->setObjectName(QStringLiteral("btnConnect"));
    Ok->setAccessibleName(QStringLiteral("Connect"));
    QPushButton* Cancel = FUi->btnBox->button(QDialogButtonBox::Cancel);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Cancel->setAccessibleName(QStringLiteral("Cancel"));
    // "Connect" does not close the dialog: a search may come first.
    QObject::disconnect(FUi->btnBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // From here on, accept is reached only through Store, after validation or a successful search.
    QObject::connect(FUi->btnBox, &QDialogButtonBox::accepted, this, [this]() { Connect(); });
    QObject::connect(FUi->chkSearch, &QCheckBox::toggled, this, [this](bool ASearch) {
        // A search finds the database port too.
        FUi->spnFirebirdPort->setEnabled(!ASearch);
    });
    // A wheel turned over a port must not change it unless the user is in that field.
    for (QSpinBox* S : {FUi->spnFirebirdPort, FUi->spnBroadcastPort})
        S->installEventFilter(this);
}

TConnectDBSlaveForm::~TConnectDBSlaveForm() = default;

// A wheel event over an unfocused spin box is swallowed by returning true, so the box never sees
// it. Every other event goes to the base filter.
bool TConnectDBSlaveForm::eventFilter(QObject* AObject, QEvent* AEvent) {
    if (AEvent->type() == QEvent::Wheel && AObject->isWidgetType() &&
        !static_cast<QWidget*>(AObject)->hasFocus()) {
        AEvent->ignore();
        return true;
    }
    return QDialog::eventFilter(AObject, AEvent);
}

void TConnectDBSlaveForm::Initialize() {
    auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false);
    // Without the settings interface the fields keep their form defaults.
    if (!Ini) return;
    FUi->edtTraineeName->setText(QString::fromStdString(Ini->GetSlaveName()));
    const QString Server = QString::fromStdString(Ini->GetServerIP());
    FUi->edtServerIP->setText(Server);
    FUi->spnFirebirdPort->setValue(int(Ini->GetFirebirdPort()));
    FUi->spnBroadcastPort->setValue(int(Ini->GetBroadcastPort()));
    // Without a known trainer the search is the way to find one.
    FUi->chkSearch->setChecked(Server.isEmpty());
    // Set explicitly because setChecked emits toggled only when the check state actually changes,
    // so the toggle handler might not run.
    FUi->spnFirebirdPort->setEnabled(!Server.isEmpty());
}

QString TConnectDBSlaveForm::StatusText() const {
    return FUi->lblStatus->text();
}

void TConnectDBSlaveForm::SetStatus(const QString& AText) {
    FUi->lblStatus->setText(AText);
}

void TConnectDBSlaveForm::SetBusy(bool ABusy) {
    for (QWidget* W :
         std::initializer_list<QWidget*>{FUi->edtTraineeName, FUi->chkSearch, FUi->edtServerIP,
                                         FUi->spnBroadcastPort, FUi->btnBox->button(QDialogButtonBox::Ok)})
        W->setEnabled(!ABusy);
    // The database port is re-enabled only when no search is selected, which matches the toggle
    // handler's rule.
    FUi->spnFirebirdPort->setEnabled(!ABusy && !FUi->chkSearch->isChecked());
}

void TConnectDBSlaveForm::Connect() {
    // A click during a running search is ignored rather than restarting it.
    if (FSearch.Running()) return;
    Journal("~ConnectDBSlaveForm.Connect");
    // The name is trimmed first, so a name of only spaces is treated as missing.
    if (FUi->edtTraineeName->text().trimmed().isEmpty()) {
        SetStatus(QStringLiteral("A trainee name is required."));
        FUi->edtTraineeName->setFocus();
        return;
    }
    if (!FUi->chkSearch->isChecked()) {
        // The configured trainer: a valid IPv4 address and a port.
        const std::string Address = FUi->edtServerIP->text().trimmed().toStdString();
        if (!IsIPv4(Address)) {
            SetStatus(QStringLiteral("The trainer's address is not a valid IPv4 address."));
            FUi->edtServerIP->setFocus();
            return;
        }
        Store(Address, unsigned(FUi->spnFirebirdPort->value()));
        return;
    }
    TDiscoveryOptions O;
    O.BroadcastPort = unsigned(FUi->spnBroadcastPort->value());
    // The typed address is passed as a preference without IPv4 validation, so it may be empty.
    O.PreferredServer = FUi->edtServerIP->text().trimmed().toStdString();
    O.Addresses = FAddresses;
    SetStatus(QStringLiteral("Searching for the trainer..."));
    SetBusy(true);
    // The dialog stays open and busy until Found receives the result.
    FSearch.Start(O, [this](const TDiscoveryResult& R) { Found(R); });
}

void TConnectDBSlaveForm::Found(const TDiscoveryResult& AResult) {
    SetBusy(false);
    // A result is rejected unless it was found, has an IPv4 address and a nonzero port. The inputs
    // are then unlocked for another try.
    if (!AResult.Found || !IsIPv4(AResult.ServerIP) || AResult.Port == 0) {
        SetStatus(QStringLiteral("Server has not been found"));
        return;
    }
    FUi->edtServerIP->setText(QString::fromStdString(AResult.ServerIP));
    FUi->spnFirebirdPort->setValue(int(AResult.Port));
    Store(AResult.ServerIP, AResult.Port);
}

void TConnectDBSlaveForm::Store(const std::string& AServerIP, unsigned APort) {
    Journal("Connecting to DB with " + AServerIP + ":" + std::to_string(APort));
    // If the settings interface is missing, nothing is saved but the dialog still closes accepted.
    if (auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false)) {
        Ini->SetBroadcastPort(uint32_t(FUi->spnBroadcastPort->value()));
        Ini->SetServerIp(AServerIP);
        Ini->SetFirebirdPort(uint32_t(APort));
        Ini->SetSlaveName(FUi->edtTraineeName->text().trimmed().toStdString());
    }
    // The status is set before accept, so StatusText still reports it after the dialog closes.
    SetStatus(QStringLiteral("Connecting to %1:%2").arg(QString::fromStdString(AServerIP)).arg(APort));
    accept();
}
