#pragma once
// Short sounds for paced and sensed events of the atrium, right and left ventricle and for
// phrenic-nerve stimulation. Listens to messages only; main thread only.
#include "interfaces/Subject.h"
#include "interfaces/Types.h"

#include <QObject>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum TSoundBuffer { sbASense, sbAPace, sbLVSense, sbLVPace, sbRVSense, sbRVPace, sbHiccup, sbCount };
// File names without ".wav", by buffer.
const char* SoundName(TSoundBuffer ABuffer);
// The sound of a draw-part message's first part and colour; sbCount when none.
TSoundBuffer SoundForPart(int APart, THeartColor AColor);

// Where sounds go: the sound device, or a recording sink in tests.
class ISoundSink {
public:
    virtual ~ISoundSink() = default;
    // False when the file could not be loaded (the buffer stays empty).
    virtual bool Load(TSoundBuffer ABuffer, const std::string& AFileName) = 0;
    // True while a loaded file is still being read (on the sound library's thread).
    virtual bool Loading() const { return false; }
    virtual void Play(TSoundBuffer ABuffer, double AVolume) = 0;
};
// QSoundEffect per buffer; works without a sound device (nothing is heard).
std::unique_ptr<ISoundSink> MakeSoundEffectSink(QObject* AParent);

class TSoundModule final : public QObject {
public:
    // Without a sink the sound device's is made.
    explicit TSoundModule(QObject* AParent = nullptr, std::unique_ptr<ISoundSink> ASink = {});
    ~TSoundModule() override;

    // Loads the buffers from AFolders (the first that has a file wins) and subscribes to the
    // element list's draw-part and phrenic messages.
    void InitializeInterfaceLinks(const std::vector<std::string>& AFolders);
    void Finalize();
    // The folders sounds come from: the user's Sounds folder, then the program's own sounds.
    static std::vector<std::string> DefaultFolders();

    bool GetPlaySound() const { return FPlaySound; }
    void SetPlaySound(bool AValue) { FPlaySound = AValue; }
    double GetVolume() const { return FVolume; }
    void SetVolume(double AValue) { FVolume = AValue < 0 ? 0 : AValue > 1 ? 1 : AValue; }
    bool Loaded(TSoundBuffer ABuffer) const { return FLoaded[size_t(ABuffer)]; }
    // True while a sound file is still being read: wait for it before the program may leave.
    bool Loading() const { return FSink->Loading(); }
    // Handles events until no sound file is being read any more, at most ATimeoutMs; false when
    // a load was still running at the end. For the program's shutdown, before the window goes.
    bool WaitForLoads(int ATimeoutMs);
    // Loads the buffers; a missing file leaves its buffer empty.
    void LoadSounds(const std::vector<std::string>& AFolders);
    // Plays a buffer when the switch is on and it was loaded.
    void PlaySound(TSoundBuffer ABuffer);
    // A message of an observed subject (main thread; tests hand messages in here too).
    void Update(const TGUID& AKind, const TMessagePtr& AData);

private:
    std::unique_ptr<ISoundSink> FSink;
    std::array<bool, sbCount> FLoaded{};
    bool FPlaySound = false;
    double FVolume = 1.0;
    bool FFinalized = false;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;
};
