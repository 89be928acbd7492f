#pragma once
// The registry of dialogs: each dialog class is registered under a GUID (by RegisterXxxDialogs
// at start-up) and created on demand with an owner window. A dialog that may stay open (a
// non-modal tool window) is kept and handed out again until it closes; modal dialogs are made,
// run and freed per use. Main thread only.
#include "interfaces/Interface.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QWidget;

// Callbacks around a dialog's run: after it was filled and before it shows, and after it closed.
using TDialogCallback = std::function<void(QDialog&)>;

// What every dialog of the registry offers.
class IBaseDialog {
public:
    virtual ~IBaseDialog() = default;
    virtual QDialog& Dialog() = 0;
    // Whether GetForm may keep this instance open and hand it out again.
    virtual bool KeepOpen() const { return false; }
    // The two set-up operations run after creation: links to components, then control values.
    virtual void InitializeInterfaceLinks() {}
    virtual void Initialize() {}
    // The two closing operations run when the registry is freed.
    virtual void Finalize() {}
    virtual void FinalizeInterfaceLinks() {}
    // Shows the dialog (modal unless it stays open); the modal result, or 0 for a shown window.
    virtual int Execute(const TDialogCallback& AInit, const TDialogCallback& AFinalize);
};

class TFormFactory {
public:
    using TCreate = std::function<std::unique_ptr<IBaseDialog>(QWidget* AOwner)>;

    // Raises "Duplicates not allowed" for a GUID registered twice.
    static void AddInterface(const TGUID& AGuid, const std::string& AClassName, TCreate ACreate);
    template <class TForm> static void AddInterface(const TGUID& AGuid) {
        AddInterface(AGuid, typeid(TForm).name(), [](QWidget* AOwner) -> std::unique_ptr<IBaseDialog> {
            return std::make_unique<TForm>(AOwner);
        });
    }
    static bool IsRegistered(const TGUID& AGuid);
    // The open dialog for the GUID, or a new one kept open when it may stay; null when the GUID
    // is not registered or the new dialog may not stay (it is freed again).
    static IBaseDialog* GetForm(QWidget* AOwner, const TGUID& AGuid);
    // The open dialog or null; never creates.
    static IBaseDialog* GetAvailableForm(const TGUID& AGuid);
    // GetForm, then the dialog's Execute; 0 when there is no dialog.
    static int Execute(QWidget* AOwner, const TGUID& AGuid, const TDialogCallback& AInit = {},
                       const TDialogCallback& AFinalize = {});
    // A fresh dialog, run modally and freed; 0 for an unregistered GUID.
    static int ExecuteModalAndFree(QWidget* AOwner, const TGUID& AGuid, const TDialogCallback& AInit = {},
                                   const TDialogCallback& AFinalize = {});
    // Forgets an open dialog (it closed for good); ignored while the registry is being freed.
    static void Remove(IBaseDialog* AForm);
    // Closes and frees every open dialog.
    static void FreeInterfaces();
    // Forgets every registration too (tests).
    static void Clear();

private:
    struct TEntry {
        std::string ClassName;
        TCreate Create;
    };
    struct TState {
        bool InDeletion = false;
        std::map<std::string, TEntry> Dictionary;
        std::map<std::string, std::unique_ptr<IBaseDialog>> OpenForms;
    };
    static TState& State();
};
