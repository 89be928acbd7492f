// Pictures of the classroom's windows for review: the trainee's connect dialog, the connection
// details and the connected trainees (with one trainee that answers slowly), filled with sample
// values and written as PNGs. Usage: kx-classroom-shots OUTPUT-FOLDER
#include "core/HeartModelMessages.h"
#include "ui/classroom/ClassroomMenu.h"
#include "ui/classroom/ConnectDBSlaveForm.h"
#include "ui/classroom/ConnectedUsersForm.h"
#include "ui/classroom/ConnectionDetailsForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QSpinBox>

#include <iostream>

namespace {
bool Save(QWidget& AWindow, const QString& AFile) {
    AWindow.show();
    QCoreApplication::processEvents();
    const bool Ok = AWindow.grab().save(AFile);
    std::cout << AFile.toStdString() << (Ok ? "" : " (not written)") << std::endl;
    AWindow.hide();
    return Ok;
}
} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc != 2) {
        std::cerr << "Usage: kx-classroom-shots OUTPUT-FOLDER" << std::endl;
        return 2;
    }
    const QString Out = QString::fromLocal8Bit(argv[1]);
    bool Ok = true;

    TConnectDBSlaveForm Connect(nullptr);
    Connect.findChild<QLineEdit*>(QStringLiteral("edtTraineeName"))->setText(QStringLiteral("Ann"));
    Connect.findChild<QLineEdit*>(QStringLiteral("edtServerIP"))->setText(QStringLiteral("192.168.10.2"));
    Connect.findChild<QSpinBox*>(QStringLiteral("spnFirebirdPort"))->setValue(3050);
    Connect.findChild<QSpinBox*>(QStringLiteral("spnBroadcastPort"))->setValue(32768);
    Ok = Save(Connect, Out + QStringLiteral("/classroom-connect.png")) && Ok;

    // A trainer's menu that saw its session open and a list of three trainees.
    QMenu Menu;
    TClassroomMenu Classroom(&Menu, nullptr);
    Classroom.Update(nkRemoteConnection, std::make_shared<TRemoteConnectionMessage>(ceSession, true));
    TSlavesList Slaves;
    Slaves.Add({1, "192.168.10.21", "Ann", "LAB-PC-01", 12'000});
    Slaves.Add({2, "192.168.10.22", "Bob", "LAB-PC-02", 15'500});
    Slaves.Add({3, "192.168.10.23", "Cy", "LAB-PC-03", 2'400'000});
    Classroom.Update(nkRemoteSlavesList, std::make_shared<TRemoteSlavesListMessage>(Slaves));

    TConnectionDetailsForm Details(nullptr);
    Details.SetClassroom(&Classroom);
    Ok = Save(Details, Out + QStringLiteral("/classroom-details.png")) && Ok;
    TConnectedUsersForm Users(nullptr);
    Users.SetClassroom(&Classroom);
    Ok = Save(Users, Out + QStringLiteral("/classroom-users.png")) && Ok;
    return Ok ? 0 : 1;
}
