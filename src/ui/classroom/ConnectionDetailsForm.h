#pragma once
// The classroom's connection details: this station's role and connection state, the trainer's
// address and ports, the trainee name, what waits to be sent or applied, and the errors the
// classroom database reported. A window that stays open and follows the classroom menu.
#include "ui/FormFactory.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class ConnectionDetailsForm;
}
class TClassroomMenu;

class TConnectionDetailsForm final : public QDialog, public IBaseDialog {
public:
    explicit TConnectionDetailsForm(QWidget* AOwner);
    ~TConnectionDetailsForm() override;

    QDialog& Dialog() override { return *this; }
    bool KeepOpen() const override { return true; }

    // The menu whose state is shown; follows its changes.
    void SetClassroom(TClassroomMenu* AClassroom);
    // Reads the state and the errors again.
    void Refresh();

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    std::unique_ptr<Ui::ConnectionDetailsForm> FUi;
    QPointer<TClassroomMenu> FClassroom;
    QMetaObject::Connection FChanged;
};
