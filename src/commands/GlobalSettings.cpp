/*
 * Copies four options between the heart settings file and the commands found by their description:
 * Initialize pushes each file value into its command, and Finalize reads each command back and
 * stores it in the file. Both use the command manager that InitializeInterfaceLinks fetched, so
 * they run between InitializeInterfaceLinks and FinalizeInterfaceLinks. Both return at once when
 * HeartIni() gives no file.
 */
#include "GlobalSettings.h"

#include "interfaces/Journal.h"

namespace {
// In this order, both ways.
constexpr const char* KEMIFrequency = "EMIFrequency";
constexpr const char* KOnlyCompatibleDeviceTypes = "OnlyCompatibleDeviceTypes";
constexpr const char* KUsemAforTemporaryThresholds = "UsemAforTemporaryThresholds";
constexpr const char* KAffectSurfaceECGTWaves = "AffectSurfaceECGTWaves";
} // namespace

void TGlobalSettings::InitializeInterfaceLinks() {
    FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
}

void TGlobalSettings::FinalizeInterfaceLinks() {
    FCommandManager.reset();
}

void TGlobalSettings::Initialize() {
    IHeartIni* Ini = HeartIni();
    if (!Ini || !FCommandManager) return;
    // The deduced type of AValue picks the SetValue overload, which is why the frequency is cast
    // to int32_t below. A missing command is skipped and a thrown error is logged, so one failing
    // option does not stop the rest.
    auto Set = [&](const char* AName, auto AValue) {
        try {
            if (TKordavexCommandPtr Cmd = FCommandManager->GetCommandByDescription(AName, ckNormal))
                Cmd->SetValue(AValue, true);
        } catch (const std::exception& E) {
            TKordavexFactory::ErrorLog()->Write(std::string("TGlobalSettings.Initialize ") + AName, E);
        }
    };
    Set(KEMIFrequency, int32_t(Ini->GetEmiFrequency()));
    Set(KOnlyCompatibleDeviceTypes, Ini->GetOnlyCompatibleDeviceTypes());
    Set(KUsemAforTemporaryThresholds, Ini->GetUseMAThreshold());
    Set(KAffectSurfaceECGTWaves, Ini->GetAffectSurfaceECGTWaves());
}

void TGlobalSettings::Finalize() {
    IHeartIni* Ini = HeartIni();
    if (!Ini || !FCommandManager) return;
    // False when the command is missing or reading it threw, so the file keeps its previous value
    // for that option.
    auto Get = [&](const char* AName, auto& AValue) {
        try {
            TKordavexCommandPtr Cmd = FCommandManager->GetCommandByDescription(AName, ckNormal);
            if (!Cmd) return false;
            Cmd->GetValue(AValue);
            return true;
        } catch (const std::exception& E) {
            TKordavexFactory::ErrorLog()->Write(std::string("TGlobalSettings.Finalize ") + AName, E);
            return false;
        }
    };
    int32_t Emi = 0;
    if (Get(KEMIFrequency, Emi)) Ini->SetEmiFrequency(Emi);
    bool B = false;
    if (Get(KOnlyCompatibleDeviceTypes, B)) Ini->SetOnlyCompatibleDeviceTypes(B);
    if (Get(KUsemAforTemporaryThresholds, B)) Ini->SetUseMAThreshold(B);
    if (Get(KAffectSurfaceECGTWaves, B)) Ini->SetAffectSurfaceECGTWaves(B);
}
