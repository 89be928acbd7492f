#pragma once
// "CLASSROOM.SSF": the classroom settings (type, ports, server, trainee name, web endpoints and
// session, known networks). It holds an admin key and passphrases, so the file is the user's
// alone (mode 0600) and none of its secrets is ever journalled.
#include "IniFile.h"
#include "core/Factory.h"
#include "interfaces/Settings.h"

#include <functional>
#include <memory>
#include <string>

// The program's string cipher as the network passphrases use it: text and key in, text out;
// raises when the text cannot be deciphered.
struct TStringCipher {
    std::function<std::string(const std::string& AText, const std::string& AKey)> Encrypt;
    std::function<std::string(const std::string& AText, const std::string& AKey)> Decrypt;
};

class TSystemIniFile final : public TKordavexObject, public virtual ISystemIniFile {
public:
    static constexpr const char* KFileName = "CLASSROOM.SSF";
    static constexpr const char* KStandardURL = "https://classroom.tolvek.com/api";
    static constexpr const char* KAlternativeURL = "https://classroom2.tolvek.com/api";

    TSystemIniFile();
    // AKeyFromReg asks the States folder for the system ini's data path (where an older
    // installation kept the file).
    explicit TSystemIniFile(bool AKeyFromReg);

    // The program's string cipher (TCrypto) under the network key; the default. Tests install
    // another one; empty: no cipher.
    static TStringCipher DefaultStringCipher();
    static void SetStringCipher(TStringCipher ACipher);

    // Journals a file that could not be read at creation (the run goes on with the defaults and
    // never writes over that file).
    void Initialize() override;
    // Writes the file back when it was changed; raises when that fails (the registry logs it).
    void BeforeDestruction() override;

    std::vector<std::string> KnownNetworks() override;
    std::string GetAdminKey() override;
    uint32_t GetBroadcastPort() override;
    bool GetClassroomEnabled() override;
    bool GetConnectAutomatically() override;
    uint32_t GetFirebirdPort() override;
    bool GetForceSlave() override;
    std::string GetPassphrase(const std::string& ANetworkName) override;
    std::string GetServerDescription(bool AAddSessionId) override;
    std::string GetServerIP() override;
    std::string GetSessionID() override;
    std::string GetSlaveName() override;
    TClassroomType GetType() override;
    std::string GetURL(int AIndex) override;
    int GetURLIndex() override;
    void AddToKnownNetworks(const std::string& ANetworkName, const std::string& APassphrase) override;
    void DeleteAllNetworks() override;
    void DeleteNetwork(const std::string& ANetworkName) override;
    void SetAdminKey(const std::string& AValue) override;
    void SetBroadcastPort(uint32_t AValue) override;
    void SetClassroomEnabled(bool AValue) override;
    void SetConnectAutomatically(bool AValue) override;
    void SetFirebirdPort(uint32_t AValue) override;
    void SetIsMaster(bool AValue) override;
    void SetServerIp(const std::string& AValue) override;
    void SetSessionID(const std::string& AValue) override;
    void SetSlaveName(const std::string& AValue) override;
    void SetType(TClassroomType AClassroomType) override;
    void SetURLIndex(int AIdx) override;

    // Section Web, "CAFile".
    std::string GetCAFile() override;
    void SetCAFile(const std::string& AValue) override;

    // The memory file (tests, the classroom dialogs' apply).
    TMemIniFile& IniFile() { return *FClassroomIniFile; }
    // Writes the file now when it was changed; raises on failure.
    void Save();

private:
    std::unique_ptr<TMemIniFile> FClassroomIniFile;
    std::string FLoadError;

    uint32_t ReadPort(const char* AKey, uint32_t ADefault);
};
