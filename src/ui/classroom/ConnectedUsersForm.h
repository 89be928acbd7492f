#pragma once
// The trainees connected to this trainer's session: PC name, trainee name, address and last
// response time, and apart the trainees with problems (slow answers, or silent). A window that
// stays open and follows the list the trainer's module publishes every 5 s.
#include "ui/FormFactory.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class ConnectedUsersForm;
}
class TClassroomMenu;
class TSlavesList;

class TConnectedUsersForm final : public QDialog, public IBaseDialog {
public:
    // A trainee answering this slowly (or silent this long) is a problem, in milliseconds.
    static constexpr int KProblemDelayMs = 1000;

    explicit TConnectedUsersForm(QWidget* AOwner);
    ~TConnectedUsersForm() override;

    QDialog& Dialog() override { return *this; }
    bool KeepOpen() const override { return true; }

    void SetClassroom(TClassroomMenu* AClassroom);
    void ShowSlaves(const TSlavesList& ASlaves);

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    std::unique_ptr<Ui::ConnectedUsersForm> FUi;
    QPointer<TClassroomMenu> FClassroom;
    QMetaObject::Connection FChanged;
};
