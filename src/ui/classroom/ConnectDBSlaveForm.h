#pragma once
// The trainee's connect dialog of the local classroom (IConnectDBSlaveForm): the trainee's name,
// the trainer found by a broadcast search or given by address, the database and broadcast ports.
// On "Connect" it searches (when asked to), stores what it found in the classroom settings and
// closes accepted; the classroom menu then connects the trainee's module.
#include "ServerSearch.h"
#include "ui/FormFactory.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class ConnectDBSlaveForm;
}

class TConnectDBSlaveForm final : public QDialog, public IBaseDialog {
public:
    explicit TConnectDBSlaveForm(QWidget* AOwner);
    ~TConnectDBSlaveForm() override;

    QDialog& Dialog() override { return *this; }
    // Fills the fields from the classroom settings file.
    void Initialize() override;

    // The local addresses to search from (empty: every adapter's).
    void SetSearchAddresses(std::vector<TDiscoveryAddress> AAddresses) { FAddresses = std::move(AAddresses); }
    // The "Connect" button (tests).
    void Connect();
    bool Searching() const { return FSearch.Running(); }
    QString StatusText() const;

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    std::unique_ptr<Ui::ConnectDBSlaveForm> FUi;
    std::vector<TDiscoveryAddress> FAddresses;
    TServerSearch FSearch;

    void SetBusy(bool ABusy);
    void SetStatus(const QString& AText);
    void Found(const TDiscoveryResult& AResult);
    // Stores the values in the settings file and closes accepted.
    void Store(const std::string& AServerIP, unsigned APort);
};
