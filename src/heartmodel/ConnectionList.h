#pragma once
// The registry's list of every connection of the network and the subject of the connection
// notifications (nkAVConnectionChanged, nkVAConnectionChanged).
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Connection.h"

#include <vector>

class TConnectionList final : public TKordavexObject, public virtual IReset, public virtual IConnectionList {
public:
    TConnectionList();

    void DoNotify(const TGUID& AGuid, const TMessagePtr& AData) override;
    void Add(const std::shared_ptr<IConnection>& AItem) override;
    void Remove(const IConnection* AItem) override;
    std::shared_ptr<IConnection> Get(int AOwnerIdx, int AActionIdx) const override;
    int GetCount() const override { return int(FList.size()); }
    TCombinedSubjectPtr GetOnConnectionListChanged() const override { return FOnConnectionListChanged; }

    void Reset() override;
    void FinalizeInterfaceLinks() override;

private:
    std::vector<std::shared_ptr<IConnection>> FList; // in the order they were initialised
    TCombinedSubjectPtr FOnConnectionListChanged;
};
