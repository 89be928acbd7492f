/*
 * Keeps the classroom settings in a per-user ini file: construction moves an old file from the
 * states folder into the ini folder, strips group and other permissions and loads it, falling back
 * to an empty in-memory object when loading fails. Getters and setters read and write keys of the
 * Common, Network, Web and Networks sections of that one object, and Save writes it back only when
 * modified and only if the load succeeded. Network passphrases and the admin key pass through a
 * process-wide, replaceable cipher.
 */
#include "SystemIniFile.h"

#include "IniFile.h"
#include "core/Crypto.h"
#include "core/Folders.h"
#include "core/KordavexError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <ifaddrs.h>
#include <iostream>
#include <net/if.h>
#include <netinet/in.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* Common = "Common";
constexpr const char* Network = "Network";
constexpr const char* Web = "Web";
constexpr const char* Networks = "Networks";
// The key of the network passphrases: the same in every installation, so that a copied settings
// file keeps its networks.
constexpr const char* KNetworkKey = "Kx3#Nw9!pQ";

// One cipher for the whole process, made from DefaultStringCipher on first use; SetStringCipher
// replaces it for every later call.
TStringCipher& Cipher() {
    static TStringCipher C = TSystemIniFile::DefaultStringCipher();
    return C;
}

std::string Decipher(const std::string& AText) {
    // Throws when the cipher has no Decrypt; GetAdminKey and KnownNetworks catch this,
    // GetPassphrase lets it through.
    if (!Cipher().Decrypt) throw EKordavexError("No cipher for network passphrases is available");
    return Cipher().Decrypt(AText, KNetworkKey);
}

// The first IPv4 address of an interface that is up and not the loopback; "127.0.0.1" when none.
std::string LocalIPAddress() {
    ifaddrs* List = nullptr;
    std::string Result = "127.0.0.1";
    if (::getifaddrs(&List) != 0) return Result;
    for (ifaddrs* A = List; A; A = A->ifa_next) {
        if (!A->ifa_addr || A->ifa_addr->sa_family != AF_INET) continue;
        // Down interfaces and the loopback are skipped; the first remaining IPv4 address in list
        // order wins.
        if ((A->ifa_flags & IFF_LOOPBACK) || !(A->ifa_flags & IFF_UP)) continue;
        char Text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(A->ifa_addr)->sin_addr, Text,
                        sizeof(Text))) {
            Result = Text;
            break;
        }
    }
    ::freeifaddrs(List);
    return Result;
}

} // namespace

TSystemIniFile::TSystemIniFile() : TSystemIniFile(false) {}

TSystemIniFile::TSystemIniFile(bool AKeyFromReg) {
    const fs::path OldPlace = fs::path(TFolders::StatesFolder(AKeyFromReg)) / KFileName;
    const fs::path NewPlace = fs::path(TFolders::IniFolder()) / KFileName;
    std::error_code Ec;
    bool Moved = false;
    // Moves only when the old file exists and the new place is empty, so a file already in the ini
    // folder is never overwritten by an older copy.
    if (fs::exists(OldPlace, Ec) && !fs::exists(NewPlace, Ec)) {
        // The copy never replaces a file; the move counts only once the old file is gone.
        if (fs::copy_file(OldPlace, NewPlace, fs::copy_options::none, Ec) && !Ec) {
            fs::permissions(NewPlace, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, Ec);
            // Moved becomes true only when both the copy and the removal succeeded; a failed
            // removal leaves two files and no Enabled flag written.
            Moved = fs::remove(OldPlace, Ec) && !Ec;
        }
    }
    // A file of an older version may be readable by others: from now on it is the user's alone.
    if (fs::is_regular_file(NewPlace, Ec))
        fs::permissions(NewPlace, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, Ec);
    try {
        FClassroomIniFile = std::make_unique<TMemIniFile>(NewPlace);
    } catch (const std::exception& E) {
        // Run with the defaults and leave the unreadable file alone.
        FLoadError = E.what();
        std::cerr << FLoadError << std::endl;
        // An empty path gives an object with no backing file; FLoadError then stops Save from
        // writing over the unreadable file.
        FClassroomIniFile = std::make_unique<TMemIniFile>(fs::path());
    }
    FClassroomIniFile->SetFileMode(0600);
    // A freshly moved file turns the classroom on; the change stays in memory until Save, which
    // BeforeDestruction calls.
    if (Moved) FClassroomIniFile->WriteBool(Common, "Enabled", true);
}

TStringCipher TSystemIniFile::DefaultStringCipher() {
    // The built-in key may be replaced by KX_NETWORK_KEY or the system settings' NetworkKey;
    // files written under the default stay readable everywhere. The key is wiped after use.
    const auto With = [](auto AOperation) {
        return [AOperation](const std::string& AText, const std::string& AKey) {
            // Only calls made with the built-in key constant look up a configured key through
            // ConfiguredKey, the constant being its default; any other key passes through
            // unchanged.
            std::string K =
                AKey == KNetworkKey ? ConfiguredKey("KX_NETWORK_KEY", "NetworkKey", KNetworkKey) : AKey;
            std::string R = (TCrypto().*AOperation)(AText, K);
            WipeBytes(K.data(), K.size());
            return R;
        };
    };
    return {With(&TCrypto::EncryptString), With(&TCrypto::DecryptString)};
}

void TSystemIniFile::SetStringCipher(TStringCipher ACipher) {
    Cipher() = std::move(ACipher);
}

void TSystemIniFile::BeforeDestruction() {
    Save();
}

void TSystemIniFile::Initialize() {
    // Besides the print to standard error at construction, the load error goes to the factory's
    // error log here.
    if (!FLoadError.empty()) TKordavexFactory::ErrorLog()->Write("TSystemIniFile: " + FLoadError, 0);
}

void TSystemIniFile::Save() {
    if (!FLoadError.empty()) return;
    if (FClassroomIniFile && FClassroomIniFile->Modified()) FClassroomIniFile->UpdateFile();
}

uint32_t TSystemIniFile::ReadPort(const char* AKey, uint32_t ADefault) {
    // Surrounding spaces are trimmed and the whole remaining text must parse as an unsigned
    // decimal, so 8080x, -1, empty text or a value beyond uint32 all give ADefault.
    const std::string Text = TrimText(FClassroomIniFile->ReadString(Network, AKey, ""));
    uint32_t V = 0;
    auto [P, Err] = std::from_chars(Text.data(), Text.data() + Text.size(), V);
    return Text.empty() || Err != std::errc() || P != Text.data() + Text.size() ? ADefault : V;
}

std::vector<std::string> TSystemIniFile::KnownNetworks() {
    std::vector<std::pair<std::string, std::string>> Lines;
    for (const std::string& Name : FClassroomIniFile->ReadSection(Networks)) {
        std::string Value = FClassroomIniFile->ReadString(Networks, Name, "");
        // Blank values stay as read; a value that fails to decipher becomes a single space, so the
        // entry is still listed with no passphrase shown.
        if (!TrimText(Value).empty()) {
            try {
                Value = Decipher(Value);
            } catch (...) {
                Value = " ";
            }
        }
        Lines.emplace_back(Name, Value);
    }
    // Case-insensitive by ASCII name; stable, so names equal apart from case keep their section
    // order.
    std::stable_sort(Lines.begin(), Lines.end(),
                     [](const auto& A, const auto& B) { return LowerAscii(A.first) < LowerAscii(B.first); });
    std::vector<std::string> Result;
    for (auto& [Name, Value] : Lines)
        Result.push_back(Name + "=" + Value);
    return Result;
}

std::string TSystemIniFile::GetAdminKey() {
    // Stored enciphered like the passphrases. A value that does not decipher is one written in
    // clear by hand (or by an older version) and is taken as it stands.
    const std::string Value = FClassroomIniFile->ReadString(Web, "AdminKey", "");
    if (Value.empty()) return Value;
    try {
        return Decipher(Value);
    } catch (const std::exception&) {
        return Value;
    }
}
uint32_t TSystemIniFile::GetBroadcastPort() {
    return ReadPort("BroadcastPort", 32768);
}
bool TSystemIniFile::GetClassroomEnabled() {
    return FClassroomIniFile->ReadBool(Common, "Enabled", false);
}
bool TSystemIniFile::GetConnectAutomatically() {
    return FClassroomIniFile->ReadBool(Common, "ConnectAutomatically", false);
}
uint32_t TSystemIniFile::GetFirebirdPort() {
    return ReadPort("DataExchangePort", 3050);
}
bool TSystemIniFile::GetForceSlave() {
    return FClassroomIniFile->ReadBool(Common, "ForceTrainee", false);
}

std::string TSystemIniFile::GetPassphrase(const std::string& ANetworkName) {
    const std::string Value = FClassroomIniFile->ReadString(Networks, ANetworkName, "");
    // Unlike the admin key, a passphrase that fails to decipher throws instead of coming back as
    // stored text.
    return Value.empty() ? std::string() : Decipher(Value);
}

std::string TSystemIniFile::GetServerDescription(bool AAddSessionId) {
    // A local classroom describes itself by this machine's address; a web one by its server
    // choice, plus the session ID when asked for and set.
    if (GetType() == crtLocal) return LocalIPAddress();
    std::string Text = GetURLIndex() == 0 ? "Standard Server" : "Alternative Server";
    const std::string Session = GetSessionID();
    if (AAddSessionId && !Session.empty()) Text += " / " + Session;
    return Text;
}

std::string TSystemIniFile::GetServerIP() {
    return FClassroomIniFile->ReadString(Network, "ServerIp", "");
}
std::string TSystemIniFile::GetSessionID() {
    return GetType() == crtWeb ? FClassroomIniFile->ReadString(Web, "SessionID", "") : std::string();
}
std::string TSystemIniFile::GetSlaveName() {
    const std::string Client = FClassroomIniFile->ReadString(Network, "ClientName", "");
    // Fallback chain: TraineeName, else SlaveName, else ClientName, else empty; SetSlaveName
    // writes only TraineeName, which then takes precedence.
    const std::string Slave = FClassroomIniFile->ReadString(Network, "SlaveName", Client);
    return FClassroomIniFile->ReadString(Network, "TraineeName", Slave);
}
TClassroomType TSystemIniFile::GetType() {
    // Only 2 means web; 0, 1 or any other number means local, while SetType writes 1 or 2.
    return FClassroomIniFile->ReadInteger(Common, "ClassRoomType", 0) == 2 ? crtWeb : crtLocal;
}
std::string TSystemIniFile::GetURL(int AIndex) {
    // -1 selects the stored index; the default URL depends on the index being 0, so any other
    // explicit index gets the alternative default.
    const int Idx = AIndex == -1 ? GetURLIndex() : AIndex;
    return FClassroomIniFile->ReadString(Web, "URL" + std::to_string(Idx),
                                         Idx == 0 ? KStandardURL : KAlternativeURL);
}
int TSystemIniFile::GetURLIndex() {
    // Any positive stored value counts as 1, so the index is always 0 or 1.
    return FClassroomIniFile->ReadInteger(Web, "URLIdx", 0) > 0 ? 1 : 0;
}

void TSystemIniFile::AddToKnownNetworks(const std::string& ANetworkName, const std::string& APassphrase) {
    // Never stored in clear: without the cipher the network is not kept.
    if (!Cipher().Encrypt) throw EKordavexError("No cipher for network passphrases is available");
    FClassroomIniFile->WriteString(Networks, ANetworkName, Cipher().Encrypt(APassphrase, KNetworkKey));
}
void TSystemIniFile::DeleteAllNetworks() {
    FClassroomIniFile->EraseSection(Networks);
}
void TSystemIniFile::DeleteNetwork(const std::string& ANetworkName) {
    FClassroomIniFile->DeleteKey(Networks, ANetworkName);
}
void TSystemIniFile::SetAdminKey(const std::string& AValue) {
    // An empty key, or no Encrypt function, stores the value as given; a non-empty clear value
    // then fails to decipher and GetAdminKey returns it as stored.
    if (AValue.empty() || !Cipher().Encrypt) {
        FClassroomIniFile->WriteString(Web, "AdminKey", AValue);
        return;
    }
    FClassroomIniFile->WriteString(Web, "AdminKey", Cipher().Encrypt(AValue, KNetworkKey));
}
std::string TSystemIniFile::GetCAFile() {
    return FClassroomIniFile->ReadString(Web, "CAFile", "");
}
void TSystemIniFile::SetCAFile(const std::string& AValue) {
    FClassroomIniFile->WriteString(Web, "CAFile", AValue);
}
void TSystemIniFile::SetBroadcastPort(uint32_t AValue) {
    FClassroomIniFile->WriteString(Network, "BroadcastPort", std::to_string(AValue));
}
void TSystemIniFile::SetClassroomEnabled(bool AValue) {
    FClassroomIniFile->WriteBool(Common, "Enabled", AValue);
}
void TSystemIniFile::SetConnectAutomatically(bool AValue) {
    FClassroomIniFile->WriteBool(Common, "ConnectAutomatically", AValue);
}
void TSystemIniFile::SetFirebirdPort(uint32_t AValue) {
    FClassroomIniFile->WriteString(Network, "DataExchangePort", std::to_string(AValue));
}
void TSystemIniFile::SetIsMaster(bool AValue) {
    FClassroomIniFile->WriteBool(Network, "Trainer", AValue);
}
void TSystemIniFile::SetServerIp(const std::string& AValue) {
    FClassroomIniFile->WriteString(Network, "ServerIp", AValue);
}
void TSystemIniFile::SetSessionID(const std::string& AValue) {
    FClassroomIniFile->WriteString(Web, "SessionID", AValue);
}
void TSystemIniFile::SetSlaveName(const std::string& AValue) {
    FClassroomIniFile->WriteString(Network, "TraineeName", AValue);
}
void TSystemIniFile::SetType(TClassroomType AClassroomType) {
    FClassroomIniFile->WriteInteger(Common, "ClassRoomType", AClassroomType == crtWeb ? 2 : 1);
}
void TSystemIniFile::SetURLIndex(int AIdx) {
    FClassroomIniFile->WriteInteger(Web, "URLIdx", AIdx > 0 ? 1 : 0);
}
