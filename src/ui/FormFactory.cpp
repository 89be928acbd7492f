/*
 * Keeps a process-wide registry of dialog makers keyed by GUID text, plus the dialogs kept open
 * between calls. GetForm reuses or creates a keep-open dialog, and Execute falls back to a
 * temporary modal one for other registered dialogs. Open dialogs leave the map on their Qt
 * destruction, through Remove with a queued delete, or all at once in FreeInterfaces. The
 * InDeletion flag stops the destruction handler and Remove from touching the map while it is being
 * cleared.
 */
#include "FormFactory.h"

#include "core/KordavexError.h"

#include <QApplication>
#include <QPointer>

int IBaseDialog::Execute(const TDialogCallback& AInit, const TDialogCallback& AFinalize) {
    QDialog& D = Dialog();
    if (AInit) AInit(D);
    int Result = 0;
    // A kept-open dialog is shown non-modally and returns 0 at once, so AFinalize runs right after
    // showing, not after closing.
    if (KeepOpen()) {
        D.show();
        D.raise();
        D.activateWindow();
    } else {
        Result = D.exec();
    }
    if (AFinalize) AFinalize(D);
    return Result;
}

TFormFactory::TState& TFormFactory::State() {
    // A function-local static is built on first use, so registrations from other static
    // initialisers find it ready.
    static TState S;
    return S;
}

void TFormFactory::AddInterface(const TGUID& AGuid, const std::string& AClassName, TCreate ACreate) {
    auto& D = State().Dictionary;
    const std::string Key = GUIDToString(AGuid);
    // The registry keeps one maker per GUID; a second registration throws and leaves the first in
    // place.
    if (D.count(Key)) throw EKordavexError("Duplicates not allowed");
    D.emplace(Key, TEntry{AClassName, std::move(ACreate)});
}

bool TFormFactory::IsRegistered(const TGUID& AGuid) {
    return State().Dictionary.count(GUIDToString(AGuid)) != 0;
}

IBaseDialog* TFormFactory::GetAvailableForm(const TGUID& AGuid) {
    auto& Open = State().OpenForms;
    auto It = Open.find(GUIDToString(AGuid));
    return It == Open.end() ? nullptr : It->second.get();
}

IBaseDialog* TFormFactory::GetForm(QWidget* AOwner, const TGUID& AGuid) {
    if (IBaseDialog* Open = GetAvailableForm(AGuid)) return Open;
    auto& D = State().Dictionary;
    auto It = D.find(GUIDToString(AGuid));
    if (It == D.end()) return nullptr;
    std::unique_ptr<IBaseDialog> Form = It->second.Create(AOwner);
    // A dialog that is not kept open is destroyed here and nullptr is returned; Execute then
    // builds a fresh instance for its modal run.
    if (!Form || !Form->KeepOpen()) return nullptr;
    IBaseDialog* Result = Form.get();
    const std::string Key = GUIDToString(AGuid);
    // A window freed with its owner (the main window) is forgotten here, not freed twice.
    QObject::connect(&Result->Dialog(), &QObject::destroyed, qApp, [Key, Result]() {
        TState& S = State();
        // Skipped while FreeInterfaces clears the map, whose own erase already drops the entry.
        if (S.InDeletion) return;
        auto It = S.OpenForms.find(Key);
        if (It != S.OpenForms.end() && It->second.get() == Result) {
            (void)It->second.release();
            S.OpenForms.erase(It);
        }
    });
    // Stored before initialising, so a GetForm for the same GUID during Initialize returns this
    // dialog instead of building another.
    State().OpenForms[Key] = std::move(Form);
    Result->InitializeInterfaceLinks();
    Result->Initialize();
    return Result;
}

int TFormFactory::Execute(QWidget* AOwner, const TGUID& AGuid, const TDialogCallback& AInit,
                          const TDialogCallback& AFinalize) {
    IBaseDialog* Form = GetForm(AOwner, AGuid);
    // An unregistered GUID returns 0 without creating anything.
    if (!Form) return IsRegistered(AGuid) ? ExecuteModalAndFree(AOwner, AGuid, AInit, AFinalize) : 0;
    return Form->Execute(AInit, AFinalize);
}

int TFormFactory::ExecuteModalAndFree(QWidget* AOwner, const TGUID& AGuid, const TDialogCallback& AInit,
                                      const TDialogCallback& AFinalize) {
    auto& D = State().Dictionary;
    auto It = D.find(GUIDToString(AGuid));
    if (It == D.end()) return 0;
    std::unique_ptr<IBaseDialog> Form = It->second.Create(AOwner);
    if (!Form) return 0;
    // Lifecycle order: links, Initialize, AInit, exec, AFinalize, Finalize, links released; the
    // dialog is destroyed when Form leaves scope.
    Form->InitializeInterfaceLinks();
    Form->Initialize();
    QDialog& Dlg = Form->Dialog();
    if (AInit) AInit(Dlg);
    const int Result = Dlg.exec();
    if (AFinalize) AFinalize(Dlg);
    Form->Finalize();
    Form->FinalizeInterfaceLinks();
    return Result;
}

void TFormFactory::Remove(IBaseDialog* AForm) {
    TState& S = State();
    if (S.InDeletion) return;
    for (auto It = S.OpenForms.begin(); It != S.OpenForms.end(); ++It)
        if (It->second.get() == AForm) {
            // Freed a turn later: the dialog may be inside its own close handler; unless its owner
            // freed it by then.
            IBaseDialog* Raw = It->second.release();
            S.OpenForms.erase(It);
            // QPointer becomes null if the dialog is destroyed before the queued call runs, e.g.
            // along with its owner.
            QPointer<QDialog> Alive(&Raw->Dialog());
            QMetaObject::invokeMethod(
                qApp,
                [Raw, Alive]() {
                    if (Alive) delete Raw;
                },
                Qt::QueuedConnection);
            // Erasing invalidated the loop iterator, so the search must stop here.
            return;
        }
}

void TFormFactory::FreeInterfaces() {
    TState& S = State();
    // Clearing the map destroys dialogs, which fires their destroyed handlers; the flag makes
    // those handlers skip the map.
    S.InDeletion = true;
    for (auto& [Key, Form] : S.OpenForms) {
        Form->Finalize();
        Form->FinalizeInterfaceLinks();
    }
    S.OpenForms.clear();
    S.InDeletion = false;
}

void TFormFactory::Clear() {
    FreeInterfaces();
    // After this, GetForm and Execute find no makers and return nullptr or 0 until interfaces are
    // added again.
    State().Dictionary.clear();
}
