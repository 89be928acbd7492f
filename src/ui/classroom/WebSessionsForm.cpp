/*
 * Shows the trainer's web classroom sessions in a read-only single-selection table and lets one be
 * chosen as the configured session ID. Initialize attaches an observer to the master module's
 * sessions-list subject and asks for the list. The answer arrives on another thread, is posted to
 * the main thread and drawn by ShowSessions. Finalize, also run by the destructor, detaches the
 * observer and clears FAlive so late lists are ignored.
 */
#include "WebSessionsForm.h"

#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Classroom.h"
#include "interfaces/Messages.h"
#include "interfaces/Settings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The column order must match the Cells array in ShowSessions, which fills cells by index.
const char* const KColumns[] = {"Session ID",     "Active",       "Valid from",    "Valid to",
                                "Duration (min)", "First access", "Remaining time"};
}

TAvailableSessionsForm::TAvailableSessionsForm(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("Available Sessions"));
    setObjectName(QStringLiteral("AvailableSessionsForm"));
    auto* Layout = new QVBoxLayout(this);
    // The table starts with no rows, and its column count follows KColumns.
    FTable = new QTableWidget(0, int(std::size(KColumns)), this);
    FTable->setAccessibleName(QStringLiteral("Sessions"));
    QStringList Headers;
    for (const char* C : KColumns)
        Headers << QString::fromUtf8(C);
    FTable->setHorizontalHeaderLabels(Headers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Layout->addWidget(FTable);
    FStatus = new QLabel(this);
    FStatus->setAccessibleName(QStringLiteral("Status"));
    Layout->addWidget(FStatus);
    auto* Buttons = new QHBoxLayout();
    FRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    FRefresh->setAccessibleName(QStringLiteral("Refresh"));
    FUse = new QPushButton(QStringLiteral("&Use Session"), this);
    FUse->setAccessibleName(QStringLiteral("Use Session"));
    auto* Close = new QPushButton(QStringLiteral("&Close"), this);
    Close->setAccessibleName(QStringLiteral("Close"));
    Buttons->addWidget(FRefresh);
    Buttons->addWidget(FUse);
    Buttons->addStretch();
    Buttons->addWidget(Close);
    Layout->addLayout(Buttons);
    connect(FRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(FUse, &QPushButton::clicked, this, [this] { UseSelected(); });
    connect(Close, &QPushButton::clicked, this, &QDialog::close);
    resize(760, 320);
}

TAvailableSessionsForm::~TAvailableSessionsForm() {
    Finalize();
}

void TAvailableSessionsForm::Initialize() {
    // The list comes on the module's thread: it is handed to the window's thread, and dropped
    // when the window has gone meanwhile.
    QPointer<TAvailableSessionsForm> Self(this);
    // Two checks guard the callback: the weak_ptr expires once Finalize resets FAlive, and the
    // QPointer turns null when the window is destroyed before the posted call runs.
    std::weak_ptr<bool> Alive = FAlive;
    FObserver = MakeObserver([Self, Alive](const TGUID& AKind, const TMessagePtr& AData) {
        // Other notification kinds are ignored, as are messages of another data type and empty
        // lists (below).
        if (AKind != nkRemoteSessionsList || Alive.expired()) return;
        auto M = std::dynamic_pointer_cast<const IDataInterface<std::shared_ptr<const TSessionsList>>>(AData);
        if (!M || !M->GetData()) return;
        // The shared_ptr is copied into the posted lambda, so the list stays alive until the main
        // thread has shown it.
        std::shared_ptr<const TSessionsList> List = M->GetData();
        // Posted to the application object, so the call runs on the main thread, where Self then
        // decides whether the window still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Self, List] {
                if (Self) Self->ShowSessions(*List);
            },
            Qt::QueuedConnection);
    });
    // Without a master module nothing is attached, and Refresh then reports that the classroom is
    // not available.
    if (auto Master = TKordavexFactory::GetInterface<IMasterModule>(false))
        Master->GetOnSessionsList()->Attach(FObserver);
    Refresh();
}

void TAvailableSessionsForm::Finalize() {
    // Resetting FAlive first makes any observer call arriving from now on drop its list, even
    // before the detach.
    FAlive.reset();
    // A second run, e.g. from the destructor after an earlier Finalize, finds FObserver empty and
    // returns.
    if (!FObserver) return;
    if (auto Master = TKordavexFactory::GetInterface<IMasterModule>(false))
        Master->GetOnSessionsList()->Detach(FObserver);
    FObserver.reset();
}

void TAvailableSessionsForm::Refresh() {
    auto Master = TKordavexFactory::GetInterface<IMasterModule>(false);
    if (!Master) {
        FStatus->setText(QStringLiteral("The classroom is not available."));
        return;
    }
    FStatus->setText(QStringLiteral("Asking the classroom service..."));
    // This only sends the request; the list arrives later through the observer, and ShowSessions
    // replaces this status text.
    Master->RequireSessionOverview();
}

void TAvailableSessionsForm::ShowSessions(const TSessionsList& ASessions) {
    // The row count is set to the new size first, so a shorter list drops the surplus rows, and
    // every remaining cell gets a new item replacing the old one.
    FTable->setRowCount(ASessions.Count());
    int Row = 0;
    for (const TSession& S : ASessions) {
        const QString Cells[] = {QString::fromStdString(S.FSessionId),
                                 S.FActive ? QStringLiteral("yes") : QStringLiteral("no"),
                                 QString::fromStdString(S.FValidFrom),
                                 QString::fromStdString(S.FValidTo),
                                 S.FDuration ? QString::number(S.FDuration) : QString(),
                                 QString::fromStdString(S.FFirstAccess),
                                 QString::fromStdString(S.FRemainingTime)};
        for (int C = 0; C < int(std::size(Cells)); ++C)
            FTable->setItem(Row, C, new QTableWidgetItem(Cells[C]));
        ++Row;
    }
    // For example, a list of 3 reads "3 session(s)".
    FStatus->setText(ASessions.Count() ? QStringLiteral("%1 session(s)").arg(ASessions.Count())
                                       : QStringLiteral("No sessions found."));
}

void TAvailableSessionsForm::UseSelected() {
    const int Row = FTable->currentRow();
    auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false);
    // Nothing happens without a current row, a first-column item or an ini interface. Only the
    // session ID is stored; server, name and CA file stay as they are.
    if (Row < 0 || !FTable->item(Row, 0) || !Ini) return;
    Ini->SetSessionID(FTable->item(Row, 0)->text().toStdString());
    FStatus->setText(QStringLiteral("Session %1 chosen.").arg(FTable->item(Row, 0)->text()));
}
