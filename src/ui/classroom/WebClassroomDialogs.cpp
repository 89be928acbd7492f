/*
 * Registers the web classroom's three dialogs with TFormFactory and hooks two existing Classroom
 * menu items to open their windows. Registration skips any ID already taken. The menu wiring
 * enables each item only when its dialog is registered, so RegisterWebClassroomDialogs has to run
 * before ConnectWebClassroomMenu for the items to be usable.
 */
#include "WebClassroomDialogs.h"

#include "WebConnectForm.h"
#include "WebErrorsForm.h"
#include "WebSessionsForm.h"
#include "interfaces/Classroom.h"
#include "ui/FormFactory.h"

#include <QAction>
#include <QMenu>

void RegisterWebClassroomDialogs() {
    // The IsRegistered checks keep a form already registered under that ID and make a repeated
    // call add nothing.
    if (!TFormFactory::IsRegistered(IID_IConnectWebSlaveForm))
        TFormFactory::AddInterface<TConnectWebSlaveForm>(IID_IConnectWebSlaveForm);
    if (!TFormFactory::IsRegistered(dlgWebClassroomErrors))
        TFormFactory::AddInterface<TWebClassroomErrorsForm>(dlgWebClassroomErrors);
    if (!TFormFactory::IsRegistered(dlgAvailableSessions))
        TFormFactory::AddInterface<TAvailableSessionsForm>(dlgAvailableSessions);
}

void ConnectWebClassroomMenu(QMenu& AClassroomMenu, QWidget* AOwner) {
    const struct {
        const char* Caption;
        const char* Name;
        TGUID Dialog;
    } Items[] = {{"Web Classroom Errors...", "mnuWebClassroomErrors", dlgWebClassroomErrors},
                 {"Available Sessions...", "mnuAvailableSessions", dlgAvailableSessions}};
    for (QAction* A : AClassroomMenu.actions())
        for (const auto& I : Items) {
            // Captions are compared without accelerator ampersands, so "&Available Sessions..."
            // matches.
            if (A->text().remove('&') != QString::fromUtf8(I.Caption)) continue;
            A->setObjectName(QString::fromUtf8(I.Name));
            A->setEnabled(TFormFactory::IsRegistered(I.Dialog));
            // The GUID is copied out because Items is local and gone by the time the action fires.
            const TGUID Dialog = I.Dialog;
            QObject::connect(A, &QAction::triggered, A,
                             [AOwner, Dialog] { TFormFactory::Execute(AOwner, Dialog); });
        }
}
