#pragma once
// "Connect to Web Classroom": the trainee chooses the standard or the alternative service, the
// session and its name (and, for a private service, the CA file to trust). OK stores them in
// "CLASSROOM.SSF" and starts the trainee's classroom module.
#include "ui/FormFactory.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

class TConnectWebSlaveForm final : public QDialog, public IBaseDialog {
public:
    explicit TConnectWebSlaveForm(QWidget* AOwner = nullptr);

    QDialog& Dialog() override { return *this; }
    void Initialize() override;

    QRadioButton* ServerButton(int AIndex) const { return FServer[AIndex]; }
    QLineEdit* SessionEdit() const { return FSession; }
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* CAFileEdit() const { return FCAFile; }
    QLabel* MessageLabel() const { return FMessage; }

    void accept() override;

private:
    QRadioButton* FServer[2];
    QLineEdit* FSession;
    QLineEdit* FName;
    QLineEdit* FCAFile;
    QLabel* FMessage;
};
