/*
 * Plays short wave sounds for the sensed and paced events drawn on the heart and for phrenic
 * stimulation. InitializeInterfaceLinks first loads each buffer's file from the first folder that
 * has it, then subscribes to the element list's messages. Update maps each message to a buffer
 * through SoundForPart, and PlaySound passes it to a sink. The sink is an interface; its default
 * holds one QSoundEffect per buffer, and the constructor accepts any other. Finalize detaches the
 * observers once, after which messages are ignored.
 */
#include "SoundModule.h"

#include "core/Factory.h"
#include "core/Folders.h"
#include "core/Subject.h"
#include "interfaces/ElementList.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include <filesystem>

namespace {
// Indexed by TSoundBuffer, so the order must follow that enum. Each name is also the file's base
// name, e.g. "APace.wav".
constexpr const char* KNames[sbCount] = {"ASense", "APace", "LVSense", "LVPace", "RVSense", "RVPace", "Hiccup"};

class TSoundEffectSink final : public ISoundSink {
public:
    explicit TSoundEffectSink(QObject* AParent) : FParent(AParent) {}
    bool Load(TSoundBuffer ABuffer, const std::string& AFileName) override {
        // Each load creates a new effect parented to FParent and deletes the effect already held
        // for that buffer, so reloading replaces rather than accumulates. Loading the source is
        // asynchronous, so true only means the effect was created.
        auto* E = new QSoundEffect(FParent);
        E->setSource(QUrl::fromLocalFile(QString::fromStdString(AFileName)));
        delete FEffects[size_t(ABuffer)];
        FEffects[size_t(ABuffer)] = E;
        return true;
    }
    bool Loading() const override {
        // One effect still loading makes the whole sink report loading; WaitForLoads polls this.
        for (QSoundEffect* E : FEffects)
            if (E && E->status() == QSoundEffect::Loading) return true;
        return false;
    }
    void Play(TSoundBuffer ABuffer, double AVolume) override {
        QSoundEffect* E = FEffects[size_t(ABuffer)];
        // A buffer that was never loaded has a null slot and is skipped silently.
        if (!E) return;
        E->setVolume(float(AVolume));
        E->play();
    }

private:
    QObject* FParent;
    std::array<QSoundEffect*, sbCount> FEffects{};
};
} // namespace

const char* SoundName(TSoundBuffer ABuffer) {
    return ABuffer >= 0 && ABuffer < sbCount ? KNames[ABuffer] : "";
}

TSoundBuffer SoundForPart(int APart, THeartColor AColor) {
    // Only stimulus and sense colours make a sound. Any other case returns sbCount, which
    // PlaySound rejects.
    if (AColor != colStim && AColor != colSens) return sbCount;
    const bool Pace = AColor == colStim;
    switch (APart) {
    // Only parts 82, 83 and 110 have sounds (atrium, RV and LV by the buffers returned); every
    // other part returns sbCount.
    case 82:
        return Pace ? sbAPace : sbASense;
    case 83:
        return Pace ? sbRVPace : sbRVSense;
    case 110:
        return Pace ? sbLVPace : sbLVSense;
    default:
        return sbCount;
    }
}

std::unique_ptr<ISoundSink> MakeSoundEffectSink(QObject* AParent) {
    return std::make_unique<TSoundEffectSink>(AParent);
}

TSoundModule::TSoundModule(QObject* AParent, std::unique_ptr<ISoundSink> ASink)
    : QObject(AParent), FSink(ASink ? std::move(ASink) : MakeSoundEffectSink(this)) {
    setObjectName(QStringLiteral("SoundModule"));
}

TSoundModule::~TSoundModule() {
    Finalize();
}

std::vector<std::string> TSoundModule::DefaultFolders() {
    std::vector<std::string> F{TFolders::SoundsFolder()};
    // The shared sounds folder comes second, so a file in SoundsFolder wins when both folders have
    // one.
    if (const std::string Shared = TFolders::SharedDataFolder(); !Shared.empty()) F.push_back(Shared + "/sounds");
    return F;
}

void TSoundModule::LoadSounds(const std::vector<std::string>& AFolders) {
    for (int B = 0; B < sbCount; ++B) {
        // Cleared first, so a buffer with no file in any folder stays unloaded and PlaySound skips
        // it.
        FLoaded[size_t(B)] = false;
        for (const std::string& Folder : AFolders) {
            const std::string File = (std::filesystem::path(Folder) / (std::string(KNames[B]) + ".wav")).string();
            std::error_code Ec;
            if (!std::filesystem::is_regular_file(File, Ec)) continue;
            // The search stops at the first folder that has the file, even when the sink's Load
            // fails.
            FLoaded[size_t(B)] = FSink->Load(TSoundBuffer(B), File);
            break;
        }
    }
}

void TSoundModule::InitializeInterfaceLinks(const std::vector<std::string>& AFolders) {
    LoadSounds(AFolders);
    // When no element list is returned, the sounds are still loaded, but no messages arrive to
    // play them.
    if (auto List = TKordavexFactory::GetInterface<IElementList>(false)) {
        TCombinedSubjectPtr S = List->GetOnElementListChanged();
        TObserverPtr O =
            MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
        S->AttachThreaded(O);
        // The subject is stored together with its observer, so Finalize can detach exactly this
        // observer.
        FSubscriptions.emplace_back(S, O);
    }
}

void TSoundModule::Finalize() {
    // Guards against detaching twice: the destructor calls Finalize even after an explicit call.
    if (FFinalized) return;
    FFinalized = true;
    for (auto& [Subject, Observer] : FSubscriptions)
        Subject->DetachThreaded(Observer);
    FSubscriptions.clear();
}

bool TSoundModule::WaitForLoads(int ATimeoutMs) {
    // A load reports its end through the event loop.
    QElapsedTimer Clock;
    Clock.start();
    // Runs the event loop for up to 10 ms, then sleeps 2 ms, because loads finish through events.
    // Returns false on timeout while loads are pending; with a timeout of 0 it returns false at
    // once if anything is loading.
    while (Loading()) {
        if (Clock.elapsed() >= ATimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void TSoundModule::PlaySound(TSoundBuffer ABuffer) {
    if (ABuffer < 0 || ABuffer >= sbCount) return;
    // Nothing plays when sound is switched off or the buffer is not loaded. FVolume is handed to
    // the sink unchanged.
    if (!FPlaySound || !FLoaded[size_t(ABuffer)]) return;
    FSink->Play(ABuffer, FVolume);
}

void TSoundModule::Update(const TGUID& AKind, const TMessagePtr& AData) {
    if (FFinalized) return;
    if (AKind == nkDrawPart) {
        auto M = std::dynamic_pointer_cast<const IDrawPartMessage>(AData);
        // An empty part list has no first part: nothing to play.
        if (!M || M->GetCount() <= 0) return;
        // Only the first part's number and the message's colour choose the sound.
        PlaySound(SoundForPart(M->GetPartNumber(0), M->GetColor()));
    } else if (AKind == nkPhrenicStimulation) {
        PlaySound(sbHiccup);
    }
}
