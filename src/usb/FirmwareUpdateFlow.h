#pragma once
// The firmware update as the dialog runs it, without the window toolkit: finding the update files,
// opening the box in its boot loader, choosing the file by the box's revision, deciphering,
// unzipping and transmitting the image, and moving the files to the backup folders. The dialog
// (or the headless run) is the view. Main thread only; timers and posted work go through the
// main-thread dispatcher.
#include "interfaces/KordavexDevice.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum TFWDestination { fdDefault, fdBank0, fdBank1 };

// What the flow shows and asks of its window.
class IFWUpdateView {
public:
    virtual ~IFWUpdateView() = default;
    // The current step (the label's text).
    virtual void ShowStep(const std::string& AText) = 0;
    virtual void SetProgressMaximum(int AMaximum) = 0;
    virtual void SetProgress(int AValue) = 0;
    // Yes/No/Discard: enabled, "Yes" visible, the "No" button reads "Close".
    virtual void SetButtons(bool AEnabled, bool AYesVisible, bool ADiscardEnabled, bool ANoIsClose) = 0;
    // The window's pending messages (during the transfer).
    virtual void ProcessEvents() = 0;
    // "Discard update" closes the window.
    virtual void CloseView() = 0;
};

// Calls IKordavexDevice::Distribute every millisecond while resumed. Made suspended.
class TDistributeThread {
public:
    explicit TDistributeThread(std::shared_ptr<IKordavexDevice> ADevice);
    ~TDistributeThread();
    void Resume();
    // Returns once the thread is parked (no Distribute call runs).
    void Suspend();
    bool Suspended() const;

private:
    void Run();
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FRunning = false;  // asked to run
    bool FParked = true;    // not inside a work round
    bool FTerminated = false;
    std::thread FThread;
};

class TFirmwareUpdateFlow : public virtual IObserver, public std::enable_shared_from_this<TFirmwareUpdateFlow> {
public:
    static constexpr int OpenTimeoutMs = 20000;
    static constexpr int TransferTimeoutMs = 60000;
    static constexpr int ProgressMaximum = 8192;

    TFirmwareUpdateFlow(IFWUpdateView& AView, std::shared_ptr<IKordavexDevice> ADevice);
    ~TFirmwareUpdateFlow() override;

    // True when an update file lies in either folder (journals each one found).
    bool IsUpdateAvail();
    // The dialog is shown: attach to the device's subject, make the distribute thread.
    void Show();
    // "Yes": open the box in its boot loader; the update runs when its id answer comes.
    void Yes(TFWDestination ADestination);
    // "Discard update": journal, move the files to the backup folders, close the window.
    void Discard();
    // The dialog is hidden: end the distribute thread, detach.
    void Hide();

    bool UpdateOk() const { return FUpdateOk; }
    // Between "Yes" and the end of the attempt.
    bool Busy() const { return FBusy; }
    // The image is being sent: buttons and timer stay inert.
    bool Transferring() const { return FTransferring; }
    uint32_t HWVersion() const { return FHWVersion; }
    const std::string& Filename100() const { return FFilename100; }
    const std::string& Filename200() const { return FFilename200; }
    // The timer's interval and whether it runs (tests).
    int TimerInterval() const { return FTimerInterval; }
    bool TimerActive() const { return FTimerId != 0; }
    // Tests: the timer's expiry at once.
    void TimerExpired();

    // IObserver (window observer of the device's subject).
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    // The update files, first by sorted name, skipping empty files; "" when none.
    static std::string FindUpdateFile(const std::string& AFolder);
    // Moves AFile into AFolder/Backup (created), replacing a file of that name. False on failure.
    static bool MoveToBackup(const std::string& AFile, const std::string& AFolder);

private:
    void Show(const std::string& AText);
    void JournalOnly(const std::string& AText);
    void FindFiles(bool AJournal);
    void StartTimer(int AIntervalMs);
    void StopTimer();
    void RunUpdate(uint32_t ARevision);
    void Transfer(const std::string& AFile, size_t AMaxSize);
    void Finish();
    void MoveFilesToBackup();

    IFWUpdateView& FView;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    std::unique_ptr<TDistributeThread> FDistributeThread;
    std::string FFilename100, FFilename200;
    uint32_t FHWVersion = 0;
    bool FUpdateOk = false;
    bool FBusy = false;
    bool FTransferring = false;
    bool FAttached = false;
    int FTimerId = 0;
    int FTimerInterval = 20000;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
