/*
 * Builds the main window's Macro menu from the macro window. Each entry of KItems is paired by
 * position with a caption from MacroMenuCaptions() and a handler, and becomes an action that calls
 * one of the form's operations. The third entry has an empty handler and becomes a submenu of
 * recent files. Actions with a shortcut are also added to the main window. A refresh closure
 * handed to the form through SetOnStateChanged keeps the items' enabled states in step with the
 * form, and it runs once straight away.
 */
#include "MacroMenu.h"

#include "MacroForm.h"
#include "interfaces/Settings.h"
#include "ui/DialogIds.h"
#include "ui/main/MainMenus.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace {

// The items in the order of MacroMenuCaptions().
struct TMacroItem {
    const char* Name;
    const char* Shortcut;
};
// Position matters here: the handlers, the separators before index 5 and 9, and the indices used
// by the refresh below all count on this order.
constexpr TMacroItem KItems[] = {
    {"mnuMacroNew", "Ctrl+N"},  {"mnuMacroOpen", "Ctrl+O"}, {"mnuMacroReopen", ""},
    {"mnuMacroSave", "Ctrl+S"}, {"mnuMacroSaveAs", ""},     {"mnuMacroRun", "F9"},
    {"mnuMacroStep", "F8"},     {"mnuMacroPause", ""},      {"mnuMacroStop", "Ctrl+F2"},
    {"mnuMacroShow", ""},       {"mnuMacroHide", ""},
};
constexpr int KReopenEntries = 5;

// Rebuilt from the settings each time the submenu is about to show. Empty slots are skipped, but
// the number keeps the slot's position: with slot 0 empty and slot 1 holding a/b.mac, the only
// entry reads "&2 b.mac" and opens slot 1. With no settings or no files, the submenu is disabled.
void FillReopen(QMenu& AMenu, TMacroForm& AForm) {
    AMenu.clear();
    IHeartIni* Ini = HeartIni();
    for (int I = 0; Ini && I < KReopenEntries; ++I) {
        const QString File = QString::fromStdString(Ini->GetMacroFiles(I));
        if (File.isEmpty()) continue;
        QAction* A = AMenu.addAction(QStringLiteral("&%1 %2").arg(I + 1).arg(QFileInfo(File).fileName()));
        A->setObjectName(QStringLiteral("mnuMacroReopen%1").arg(I));
        A->setToolTip(File);
        QObject::connect(A, &QAction::triggered, &AForm, [&AForm, I]() { AForm.OpenRecentMacro(I); });
    }
    AMenu.setEnabled(!AMenu.isEmpty());
}

} // namespace

IMacroForm* AvailableMacroWindow() {
    return dynamic_cast<TMacroForm*>(TFormFactory::GetAvailableForm(dlgMacroWindow));
}

IMacroForm* ConnectMacroWindow(QWidget& AMainWindow, QMenu& AMenu) {
    auto* Form = dynamic_cast<TMacroForm*>(TFormFactory::GetForm(&AMainWindow, dlgMacroWindow));
    if (!Form) return nullptr;
    AMenu.clear();
    AMenu.setEnabled(true);
    const auto Captions = MacroMenuCaptions();
    const std::function<void()> Handlers[] = {
        [Form]() { Form->NewMacro(); },
        [Form]() { Form->OpenMacro(); },
        {},
        [Form]() { Form->SaveMacro(); },
        [Form]() { Form->SaveMacroAs(); },
        [Form]() { Form->RunMacro(); },
        [Form]() { Form->StepMacro(); },
        [Form]() { Form->PauseMacro(); },
        [Form]() { Form->StopMacro(); },
        [Form]() { Form->ShowMacroForm(); },
        [Form]() { Form->HideMacroForm(); },
    };
    QAction* Actions[std::size(KItems)] = {};
    // Stops at the shorter of the two lists, so items without a caption are left out and their
    // Actions slots stay null, which the refresh checks.
    for (size_t I = 0; I < std::size(KItems) && I < Captions.size(); ++I) {
        if (I == 5 || I == 9) AMenu.addSeparator();
        const QString Caption = QString::fromUtf8(Captions[I]);
        if (!Handlers[I]) {
            QMenu* Reopen = AMenu.addMenu(Caption);
            Reopen->setObjectName(QString::fromUtf8(KItems[I].Name));
            QObject::connect(Reopen, &QMenu::aboutToShow, Form,
                             [Reopen, Form]() { FillReopen(*Reopen, *Form); });
            // Filled once now so that the submenu starts enabled or disabled to match the stored
            // files.
            FillReopen(*Reopen, *Form);
            Actions[I] = Reopen->menuAction();
            continue;
        }
        QAction* A = AMenu.addAction(Caption);
        A->setObjectName(QString::fromUtf8(KItems[I].Name));
        if (*KItems[I].Shortcut) {
            A->setShortcut(QKeySequence(QString::fromUtf8(KItems[I].Shortcut)));
            // Reachable from the main window and from the macro window.
            A->setShortcutContext(Qt::ApplicationShortcut);
            AMainWindow.addAction(A);
        }
        QObject::connect(A, &QAction::triggered, Form, Handlers[I]);
        Actions[I] = A;
    }
    // The items follow the window's buttons: what a button offers, its item offers.
    QPointer<QMenu> Menu(&AMenu);
    // The closure holds its own copy of Actions, and the QPointer makes it do nothing once the
    // menu is gone. New, Open and Reopen need a stopped, non-recording macro; Run, Step, Pause and
    // Stop copy their buttons' enabled state.
    auto Refresh = [Form, Actions, Menu]() {
        if (!Menu) return;
        const bool Stopped = Form->MacroState() == msStopped;
        const bool Recording = Form->RecordBox()->isChecked();
        for (int I : {0, 1, 2})
            if (Actions[I]) Actions[I]->setEnabled(Stopped && !Recording);
        if (Actions[5]) Actions[5]->setEnabled(Form->RunButton()->isEnabled());
        if (Actions[6]) Actions[6]->setEnabled(Form->StepButton()->isEnabled());
        if (Actions[7]) Actions[7]->setEnabled(Form->PauseButton()->isEnabled());
        if (Actions[8]) Actions[8]->setEnabled(Form->StopButton()->isEnabled());
    };
    Form->SetOnStateChanged(Refresh);
    Refresh();
    return Form;
}
