/*
 * Shows the collected errors of the trainer's and the trainee's remote modules in a read-only text
 * box and lets the user clear them. Reload queries each module present, skips those reporting "No
 * Errors" and labels the rest by side. Clear empties every present module's list, then reloads.
 */
#include "WebErrorsForm.h"

#include "core/Factory.h"
#include "interfaces/Classroom.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The modules whose errors are shown: the trainer's, then the trainee's.
std::vector<std::pair<const char*, std::shared_ptr<IRemoteModule>>> Modules() {
    // Either entry holds null when its module is not available, and every caller skips null
    // entries.
    return {{"Trainer", TKordavexFactory::GetInterface<IMasterModule>(false)},
            {"Trainee", TKordavexFactory::GetInterface<ISlaveModule>(false)}};
}
} // namespace

TWebClassroomErrorsForm::TWebClassroomErrorsForm(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("Web Classroom Errors"));
    setObjectName(QStringLiteral("WebClassroomErrorsForm"));
    auto* Layout = new QVBoxLayout(this);
    FText = new QPlainTextEdit(this);
    FText->setReadOnly(true);
    FText->setAccessibleName(QStringLiteral("Errors"));
    Layout->addWidget(FText);
    auto* Buttons = new QHBoxLayout();
    FClear = new QPushButton(QStringLiteral("C&lear"), this);
    FClear->setAccessibleName(QStringLiteral("Clear"));
    auto* Close = new QPushButton(QStringLiteral("&Close"), this);
    Close->setAccessibleName(QStringLiteral("Close"));
    Buttons->addWidget(FClear);
    Buttons->addStretch();
    Buttons->addWidget(Close);
    Layout->addLayout(Buttons);
    connect(FClear, &QPushButton::clicked, this, [this] {
        for (auto& [Name, M] : Modules())
            if (M) M->ClearErrors();
        Reload();
    });
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 300);
}

void TWebClassroomErrorsForm::Reload() {
    QString Text;
    for (auto& [Name, M] : Modules()) {
        if (!M) continue;
        const std::string E = M->GetAllErrors();
        // The text is compared literally: a module returning exactly "No Errors" adds no section,
        // so with both sides clean the box shows one "No Errors" rather than two labelled ones.
        if (E == "No Errors") continue;
        Text += QStringLiteral("%1:\n%2\n").arg(QString::fromUtf8(Name), QString::fromStdString(E));
    }
    FText->setPlainText(Text.isEmpty() ? QStringLiteral("No Errors") : Text);
}
