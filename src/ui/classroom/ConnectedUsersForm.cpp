/*
 * Shows the trainer's trainee list as a table plus a list of problem trainees, and rebuilds both
 * on each Changed signal of the attached classroom menu. Rows whose response time reaches
 * KProblemDelayMs are drawn red. On close, the form removes itself from the form factory.
 */
#include "ConnectedUsersForm.h"

#include "ClassroomMenu.h"
#include "interfaces/ClassroomTypes.h"
#include "ui_ConnectedUsersForm.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>

TConnectedUsersForm::TConnectedUsersForm(QWidget* AOwner)
    : QDialog(AOwner), FUi(std::make_unique<Ui::ConnectedUsersForm>()) {
    FUi->setupUi(this);
    FUi->tblUsers->setColumnCount(4);
    FUi->tblUsers->setHorizontalHeaderLabels({QStringLiteral("PC name"), QStringLiteral("Trainee"),
                                              QStringLiteral("Address"), QStringLiteral("Response (ms)")});
    FUi->tblUsers->horizontalHeader()->setStretchLastSection(true);
    FUi->tblUsers->verticalHeader()->setVisible(false);
    FUi->lblProblemsTitle->setText(
        QStringLiteral("Trainees with &problems (response %1 ms or more, or silent):").arg(KProblemDelayMs));
    FUi->lstProblems->setMaximumHeight(FUi->lstProblems->fontMetrics().height() * 5 + 8);
    QObject::connect(FUi->btnClose, &QPushButton::clicked, this, [this]() { close(); });
    resize(640, 360);
}

TConnectedUsersForm::~TConnectedUsersForm() = default;

void TConnectedUsersForm::SetClassroom(TClassroomMenu* AClassroom) {
    // The previous menu's connection is dropped first, so only the newly attached menu drives
    // refreshes. FClassroom is a QPointer, so the lambda sees null once the menu is destroyed.
    QObject::disconnect(FChanged);
    FClassroom = AClassroom;
    if (AClassroom)
        FChanged = QObject::connect(AClassroom, &TClassroomMenu::Changed, this, [this]() {
            if (FClassroom) ShowSlaves(FClassroom->Slaves());
        });
    if (AClassroom) ShowSlaves(AClassroom->Slaves());
}

void TConnectedUsersForm::ShowSlaves(const TSlavesList& ASlaves) {
    // Shrinking the row count drops the surplus rows. setItem then replaces each remaining cell,
    // and the table deletes the old items.
    FUi->tblUsers->setRowCount(ASlaves.Count());
    const auto Problems = ASlaves.GetProblemSlaves(KProblemDelayMs);
    for (int R = 0; R < ASlaves.Count(); ++R) {
        const TSlave& S = ASlaves[R];
        // FQueryTime is compared against milliseconds times 1000 and shown divided by 1000. With
        // the 1000 ms threshold, a value of 1250000 is red and shows "1250.0".
        const bool Problem = S.FQueryTime >= int64_t(KProblemDelayMs) * 1000;
        const QString Cells[4] = {QString::fromStdString(S.FPCName), QString::fromStdString(S.FName),
                                  QString::fromStdString(S.FIP),
                                  QString::number(double(S.FQueryTime) / 1000.0, 'f', 1)};
        for (int C = 0; C < 4; ++C) {
            auto* Item = new QTableWidgetItem(Cells[C]);
            if (Problem) Item->setForeground(Qt::red);
            FUi->tblUsers->setItem(R, C, Item);
        }
    }
    FUi->tblUsers->resizeColumnsToContents();
    FUi->lstProblems->clear();
    // This list comes from the list's own GetProblemSlaves with the same threshold, not from the
    // red rows.
    for (const TSlave& S : Problems)
        FUi->lstProblems->addItem(QString::fromStdString(S.ToString()));
    FUi->lblCount->setText(
        QStringLiteral("%1 trainee(s), %2 with problems").arg(ASlaves.Count()).arg(Problems.size()));
}

void TConnectedUsersForm::closeEvent(QCloseEvent* AEvent) {
    QDialog::closeEvent(AEvent);
    // Runs after the base close handling.
    TFormFactory::Remove(this);
}
