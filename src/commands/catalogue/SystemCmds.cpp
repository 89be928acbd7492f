#include "SystemCmds.h"

void TResetCmd::DoExecute(int32_t /*AValue*/) {
    if (auto Reset = std::dynamic_pointer_cast<IReset>(TKordavexFactory::GetInterface<IHeartModel>(false)))
        Reset->Reset();
}

void TResetCmd::DoSetBoolValue(bool /*AValue*/) {
    DoExecute(0);
}

void AddSystemCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TResetCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTrainerCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTemperatureCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSendFirmwareCommandCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TWriteJournalCmd>());
}
