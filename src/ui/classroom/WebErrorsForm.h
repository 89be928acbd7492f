#pragma once
// "Web Classroom Errors": every error the classroom's worker listed since it was last cleared
// (trainer and trainee side), one per line, or "No Errors".
#include "ui/FormFactory.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TWebClassroomErrorsForm final : public QDialog, public IBaseDialog {
public:
    explicit TWebClassroomErrorsForm(QWidget* AOwner = nullptr);

    QDialog& Dialog() override { return *this; }
    void Initialize() override { Reload(); }

    QPlainTextEdit* Text() const { return FText; }
    QPushButton* ClearButton() const { return FClear; }
    void Reload();

private:
    QPlainTextEdit* FText;
    QPushButton* FClear;
};
