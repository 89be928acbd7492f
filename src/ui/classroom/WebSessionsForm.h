#pragma once
// "Available Sessions": the trainer's sessions on the web classroom service, as the master module
// publishes them after RequireSessionOverview. "Use Session" makes the chosen one the session of
// "CLASSROOM.SSF".
#include "interfaces/ClassroomTypes.h"
#include "interfaces/Subject.h"
#include "ui/FormFactory.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

class TAvailableSessionsForm final : public QDialog, public IBaseDialog {
public:
    explicit TAvailableSessionsForm(QWidget* AOwner = nullptr);
    ~TAvailableSessionsForm() override;

    QDialog& Dialog() override { return *this; }
    bool KeepOpen() const override { return true; }
    void Initialize() override;
    void Finalize() override;

    QTableWidget* Table() const { return FTable; }
    QPushButton* RefreshButton() const { return FRefresh; }
    QPushButton* UseButton() const { return FUse; }
    QLabel* StatusLabel() const { return FStatus; }
    // Asks the master module for the list again.
    void Refresh();
    // Shows a list (main thread).
    void ShowSessions(const TSessionsList& ASessions);

private:
    void UseSelected();

    QTableWidget* FTable;
    QPushButton* FRefresh;
    QPushButton* FUse;
    QLabel* FStatus;
    TObserverPtr FObserver;
    // Cleared when the window goes: a late list is then dropped.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
