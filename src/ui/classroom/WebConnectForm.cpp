/*
 * Builds the "Connect to Web Classroom" dialog, fills it from the system ini interface and, on
 * Connect, writes the choices back, publishes a fresh classroom settings snapshot and switches the
 * slave module on. Initialize loads the two server URLs as radio-button tooltips, plus the stored
 * session, name and CA file. accept validates, stores and closes before it enables the module.
 * Both methods skip the ini work when no ISystemIniFile is available.
 */
#include "WebConnectForm.h"

#include "core/Factory.h"
#include "interfaces/Classroom.h"
#include "interfaces/Settings.h"
#include "network/ClassroomSettings.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TConnectWebSlaveForm::TConnectWebSlaveForm(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("Connect to Web Classroom"));
    setObjectName(QStringLiteral("ConnectWebSlaveForm"));
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout();
    // The captions pair with FServer[0] and FServer[1], and that index is the URL index stored
    // through SetURLIndex.
    const char* Captions[] = {"&Standard Server", "&Alternative Server"};
    auto* Servers = new QHBoxLayout();
    for (int I = 0; I < 2; ++I) {
        FServer[I] = new QRadioButton(QString::fromUtf8(Captions[I]), this);
        // Accessible names drop the accelerator, e.g. "&Standard Server" becomes "Standard
        // Server".
        FServer[I]->setAccessibleName(QString::fromUtf8(Captions[I]).remove('&'));
        Servers->addWidget(FServer[I]);
    }
    Form->addRow(QStringLiteral("Server:"), Servers);
    FSession = new QLineEdit(this);
    FSession->setAccessibleName(QStringLiteral("Session ID"));
    Form->addRow(QStringLiteral("Session &ID:"), FSession);
    FName = new QLineEdit(this);
    // Trainee names longer than 50 characters cannot be typed or pasted in full.
    FName->setMaxLength(50);
    FName->setAccessibleName(QStringLiteral("Trainee name"));
    Form->addRow(QStringLiteral("Trainee &name:"), FName);
    FCAFile = new QLineEdit(this);
    FCAFile->setAccessibleName(QStringLiteral("CA file"));
    FCAFile->setPlaceholderText(QStringLiteral("optional: a private CA (.pem)"));
    FCAFile->setMinimumWidth(260);
    auto* Browse = new QPushButton(QStringLiteral("&Browse..."), this);
    Browse->setAccessibleName(QStringLiteral("Browse for a CA file"));
    connect(Browse, &QPushButton::clicked, this, [this] {
        const QString F =
            QFileDialog::getOpenFileName(this, QStringLiteral("CA File"), FCAFile->text(),
                                         QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        // getOpenFileName returns an empty string on cancel, so the current path is kept.
        if (!F.isEmpty()) FCAFile->setText(F);
    });
    auto* CARow = new QHBoxLayout();
    CARow->addWidget(FCAFile);
    CARow->addWidget(Browse);
    auto* CALabel = new QLabel(QStringLiteral("&CA file:"), this);
    // The buddy lets the label's Alt+C shortcut move focus to the CA file field.
    CALabel->setBuddy(FCAFile);
    Form->addRow(CALabel, CARow);
    Layout->addLayout(Form);
    FMessage = new QLabel(this);
    FMessage->setAccessibleName(QStringLiteral("Message"));
    FMessage->setWordWrap(true);
    Layout->addWidget(FMessage);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Connect"));
    Buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("Connect"));
    Buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);
}

void TConnectWebSlaveForm::Initialize() {
    auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false);
    // Without an ini interface the fields stay empty and neither server button is checked.
    if (!Ini) return;
    // Any URL index above 0 selects the alternative server, e.g. 2 checks FServer[1], while 0 or
    // below checks the standard one.
    FServer[Ini->GetURLIndex() > 0 ? 1 : 0]->setChecked(true);
    for (int I = 0; I < 2; ++I)
        FServer[I]->setToolTip(QString::fromStdString(Ini->GetURL(I)));
    FSession->setText(QString::fromStdString(Ini->GetSessionID()));
    FName->setText(QString::fromStdString(Ini->GetSlaveName()));
    FCAFile->setText(QString::fromStdString(Ini->GetCAFile()));
}

void TConnectWebSlaveForm::accept() {
    const std::string Session = FSession->text().trimmed().toStdString();
    const std::string Name = FName->text().trimmed().toStdString();
    // Both fields are trimmed first, so input made only of spaces counts as empty and the dialog
    // stays open showing the message.
    if (Session.empty() || Name.empty()) {
        FMessage->setText(QStringLiteral("A session ID and a trainee name are required."));
        return;
    }
    auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false);
    if (Ini) {
        Ini->SetType(crtWeb);
        Ini->SetURLIndex(FServer[1]->isChecked() ? 1 : 0);
        Ini->SetSessionID(Session);
        Ini->SetSlaveName(Name);
        Ini->SetCAFile(FCAFile->text().trimmed().toStdString());
        // The workers read their settings on their own thread: they get a copy taken now.
        TClassroomSettings S = ClassroomSettings();
        S.Type = crtWeb;
        S.Enabled = true;
        // ReadWebSettings fills S from the values just written to the ini file, so those setters
        // have to come first.
        ReadWebSettings(*Ini, S);
        // The lambda captures S by value, so every read returns this same snapshot, whichever
        // thread asks.
        SetClassroomSettingsSource([S] { return S; });
    }
    // The dialog closes before the slave module is switched on. Without an ini interface it still
    // closes and starts the module, with no settings stored.
    QDialog::accept();
    if (auto Slave = TKordavexFactory::GetInterface<ISlaveModule>(false)) {
        Slave->SetEnabled(true);
        Slave->SetActive(true);
    }
}
