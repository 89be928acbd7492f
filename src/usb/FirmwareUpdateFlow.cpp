/*
 * Drives a firmware update from the UI. Yes reopens the device on a boot-loader target and resumes
 * a TDistributeThread that pumps the device's Distribute. The box's ID answer arrives in Update,
 * which posts RunUpdate to the main thread. RunUpdate parks that thread and picks the file by
 * hardware revision; Transfer then deciphers it, unzips it and streams it through UpdateFirmware,
 * and Finish re-enables the buttons and moves the files to Backup after success. FBusy and
 * FTransferring stop calls from nesting, a main-thread timer bounds each phase, and weak pointers
 * to FAlive make queued callbacks do nothing once the flow is gone.
 */
#include "FirmwareUpdateFlow.h"

#include "FirmwareFile.h"
#include "KordavexDevice.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "interfaces/DeviceMessages.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// ---- distribute thread -----------------------------------------------------------------------

TDistributeThread::TDistributeThread(std::shared_ptr<IKordavexDevice> ADevice)
    : FKordavexDevice(std::move(ADevice)), FThread([this] { Run(); }) {}

// Run sees FTerminated at its wait and returns; join also waits for a Distribute call already in
// progress.
TDistributeThread::~TDistributeThread() {
    {
        std::lock_guard Lock(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TDistributeThread::Resume() {
    {
        std::lock_guard Lock(FLock);
        FRunning = true;
    }
    FWake.notify_all();
}

// Returns only once Run is parked at its wait, so no Distribute pass of this thread overlaps what
// the caller does next. On a thread that is already parked it returns at once.
void TDistributeThread::Suspend() {
    std::unique_lock Lock(FLock);
    FRunning = false;
    FWake.notify_all();
    FWake.wait(Lock, [&] { return FParked; });
}

bool TDistributeThread::Suspended() const {
    std::lock_guard Lock(FLock);
    return !FRunning && FParked;
}

// FParked is set and announced before each wait, and FRunning lets the thread leave the wait. The
// lock is released around Distribute so that Suspend and Resume never wait out a whole pass. A
// failing pass is logged and the loop goes on, about once per millisecond.
void TDistributeThread::Run() {
    pthread_setname_np(pthread_self(), "TDistributeThrd");
    std::unique_lock Lock(FLock);
    for (;;) {
        FParked = true;
        FWake.notify_all();
        FWake.wait(Lock, [&] { return FRunning || FTerminated; });
        if (FTerminated) return;
        FParked = false;
        Lock.unlock();
        try {
            if (FKordavexDevice) FKordavexDevice->Distribute();
        } catch (const std::exception& E) {
            if (auto& Log = TKordavexFactory::ErrorLog()) Log->Write(std::string("TDistributeThread"), E);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Lock.lock();
    }
}

// ---- flow ------------------------------------------------------------------------------------

TFirmwareUpdateFlow::TFirmwareUpdateFlow(IFWUpdateView& AView, std::shared_ptr<IKordavexDevice> ADevice)
    : FView(AView), FKordavexDevice(std::move(ADevice)) {}

TFirmwareUpdateFlow::~TFirmwareUpdateFlow() {
    StopTimer();
    FDistributeThread.reset();
}

void TFirmwareUpdateFlow::JournalOnly(const std::string& AText) {
    if (auto& J = TKordavexFactory::Journal()) J->Write("FW-Update: " + AText, 0);
}

void TFirmwareUpdateFlow::Show(const std::string& AText) {
    FView.ShowStep(AText);
    JournalOnly(AText);
}

std::string TFirmwareUpdateFlow::FindUpdateFile(const std::string& AFolder) {
    // Directory order is arbitrary here: the first by sorted name, so the choice repeats.
    std::vector<std::string> Found;
    std::error_code Ec;
    // A directory error ends the scan quietly, so a missing folder yields no file.
    for (fs::directory_iterator It(AFolder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        // A name needs at least 9 characters, the prefix and suffix alone: "FWUpd.kv3" passes,
        // "FWUpd.bin" does not.
        if (Name.size() < 9 || Name.compare(0, 5, "FWUpd") != 0 || Name.compare(Name.size() - 4, 4, ".kv3") != 0)
            continue;
        std::error_code SizeEc;
        // Empty files and anything that is not a regular file are skipped.
        if (!It->is_regular_file(SizeEc) || It->file_size(SizeEc) == 0 || SizeEc) continue;
        Found.push_back(Name);
    }
    if (Found.empty()) return {};
    std::sort(Found.begin(), Found.end());
    // For example, FWUpd_B.kv3 and FWUpd_A.kv3 give FWUpd_A.kv3, with the folder prefixed.
    return (fs::path(AFolder) / Found.front()).string();
}

// Rescans both folders on each call, so files added or moved since the last scan are seen.
void TFirmwareUpdateFlow::FindFiles(bool AJournal) {
    FFilename100 = FindUpdateFile(TFolders::FirmwareFolder());
    FFilename200 = FindUpdateFile(TFolders::Firmware200Folder());
    if (!AJournal) return;
    if (!FFilename100.empty()) JournalOnly("FW update version 100 available: " + FFilename100);
    if (!FFilename200.empty()) JournalOnly("FW update version 200 available: " + FFilename200);
}

bool TFirmwareUpdateFlow::IsUpdateAvail() {
    FindFiles(true);
    return !FFilename100.empty() || !FFilename200.empty();
}

void TFirmwareUpdateFlow::Show() {
    if (FKordavexDevice && !FAttached) {
        // FAttached limits this to one attach per Show/Hide pair.
        FKordavexDevice->GetOnKordavexChanged()->AttachThreaded(shared_from_this());
        FAttached = true;
    }
    if (!FDistributeThread) FDistributeThread = std::make_unique<TDistributeThread>(FKordavexDevice);
}

void TFirmwareUpdateFlow::Hide() {
    StopTimer();
    // Destroying the thread joins it, so no Distribute pass outlives Hide.
    FDistributeThread.reset();
    if (FKordavexDevice && FAttached) FKordavexDevice->GetOnKordavexChanged()->DetachThreaded(shared_from_this());
    FAttached = false;
}

void TFirmwareUpdateFlow::StartTimer(int AIntervalMs) {
    StopTimer();
    FTimerInterval = AIntervalMs;
    // The weak pointer makes a tick that fires after FAlive is released do nothing.
    FTimerId = MainThreadDispatcher()->StartTimer(AIntervalMs, [this, Alive = std::weak_ptr<int>(FAlive)] {
        if (Alive.lock()) TimerExpired();
    });
}

void TFirmwareUpdateFlow::StopTimer() {
    if (FTimerId) MainThreadDispatcher()->StopTimer(FTimerId);
    FTimerId = 0;
}

void TFirmwareUpdateFlow::Yes(TFWDestination ADestination) {
    // Inert while an attempt runs: a second, nested update must not start.
    if (FBusy || FTransferring) return;
    FBusy = true;
    StartTimer(OpenTimeoutMs);
    // Called before FUpdateOk is cleared, so the second flag still reflects the previous attempt.
    FView.SetButtons(false, !FUpdateOk, false, false);
    FUpdateOk = false;
    FindFiles(false);
    if (FFilename100.empty() && FFilename200.empty()) {
        Finish();
        return;
    }
    Show(std::string("Opening connection to interface"));
    if (!FKordavexDevice) {
        Finish();
        return;
    }
    if (!FDistributeThread) Show();
    // Closed first so that Open uses the new target. Bank 0 and bank 1 map to their boot-loader
    // targets; anything else maps to otOldBootLoader.
    FKordavexDevice->Close(false);
    const TOpenTarget Target = ADestination == fdBank0   ? otBootLoader0
                               : ADestination == fdBank1 ? otBootLoader1
                                                         : otOldBootLoader;
    FKordavexDevice->SetOpenTarget(Target, 0);
    FKordavexDevice->Open();
    // The pumped answers lead to Update; if none comes, the OpenTimeoutMs timer ends the attempt
    // through Finish.
    FDistributeThread->Resume();
}

void TFirmwareUpdateFlow::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    if (AGuid != nkIdMessage || !FBusy || FTransferring) return;
    auto Id = std::dynamic_pointer_cast<const IIdMessage>(AData);
    // Only an answer of the box (the PC's own clearing message carries packet number 0).
    if (!Id || Id->PackageNo() == 0) return;
    // Captured by value below, so a later message cannot change the revision the posted run uses.
    FHWVersion = Id->HW_Revision();
    // The update runs after this notification has returned.
    MainThreadDispatcher()->Post([this, Alive = std::weak_ptr<int>(FAlive), Revision = FHWVersion] {
        if (Alive.lock()) RunUpdate(Revision);
    });
}

void TFirmwareUpdateFlow::RunUpdate(uint32_t ARevision) {
    if (!FBusy || FTransferring) return;
    // UpdateFirmware calls Distribute on this thread, so the background pump is parked first. The
    // timer then switches to the transfer limit.
    if (FDistributeThread) FDistributeThread->Suspend();
    StartTimer(TransferTimeoutMs);
    if (ARevision == 0) {
        Show(std::string("Cannot determine hardware revision"));
        Finish();
        return;
    }
    // Same boundary as HardwareVersionOf: 512 and above use the second generation's folder and
    // image size, 1 to 511 the first.
    const bool Is200 = ARevision >= 512;
    FindFiles(false);
    const std::string File = Is200 ? FFilename200 : FFilename100;
    std::error_code Ec;
    if (File.empty() || !fs::exists(File, Ec)) {
        Show(std::string("Cannot find firmware update file"));
    } else {
        Transfer(File, Is200 ? KX_FIRMWARE_IMAGE_SIZE_200 : KX_FIRMWARE_IMAGE_SIZE_100);
    }
    Finish();
}

void TFirmwareUpdateFlow::Transfer(const std::string& AFile, size_t AMaxSize) {
    const std::string Name = fs::path(AFile).filename().string();
    Show(std::string("Decrypt file"));
    std::vector<uint8_t> Clear;
    {
        // The key copy is wiped on both the failure and the success path once deciphering is over.
        std::string Key = FirmwareKey();
        try {
            Clear = DecryptFirmwareFile(ReadWholeFile(AFile), Key);
        } catch (const std::exception&) {
            WipeBytes(Key.data(), Key.size());
            Show(std::string("Error while decrypting the file"));
            Show("File " + Name + " is probably damaged");
            return;
        }
        WipeBytes(Key.data(), Key.size());
    }
    Show(std::string("Unzip file"));
    std::vector<uint8_t> Image;
    try {
        Image = UnzipFirmwareImage(Clear, AMaxSize);
    } catch (const EFirmwareUnzipError& E) {
        JournalOnly(std::string("Unzip: ") + E.what());
        Show("File " + Name + " cannot be unzipped.");
        return;
    } catch (const std::exception&) {
        Show(std::string("Error while unzipping the file"));
        Show("File " + Name + " cannot be unzipped.");
        return;
    }
    Show(std::string("Transmitting firmware"));
    FView.SetProgressMaximum(ProgressMaximum);
    uint8_t Error = 0;
    bool Ok = false;
    // Set for the whole transfer. The progress callback's ProcessEvents may run Yes, Discard,
    // Update or the timer, and each of them returns at once while this is set.
    FTransferring = true;
    try {
        Ok = FKordavexDevice->UpdateFirmware(
            Image,
            [this](int ABlock, const std::string&) {
                FView.SetProgress(ABlock);
                FView.ProcessEvents();
            },
            Error, hwvNotApplicable);
    } catch (const std::exception& E) {
        JournalOnly(std::string("Transfer: ") + E.what());
        Ok = false;
    }
    FTransferring = false;
    if (Ok) {
        Show(std::string("Firmware successfully transmitted"));
        FUpdateOk = true;
    } else {
        JournalOnly("Transfer result code " + std::to_string(Error));
        Show(std::string("Error while transmitting firmware"));
    }
}

void TFirmwareUpdateFlow::Finish() {
    StopTimer();
    // Suspending a thread that is already parked returns at once, so the repeat after TimerExpired
    // only waits if a pass is running.
    if (FDistributeThread) FDistributeThread->Suspend();
    FBusy = false;
    FView.SetButtons(true, !FUpdateOk, !FUpdateOk, true);
    // After success the files leave the folders, so the same update is not offered again.
    if (FUpdateOk) MoveFilesToBackup();
}

void TFirmwareUpdateFlow::TimerExpired() {
    // The per-block time limits bound a transfer: the timer never ends one, and never re-enables
    // the buttons while it runs.
    if (FTransferring) return;
    StopTimer();
    if (FDistributeThread) FDistributeThread->Suspend();
    Finish();
}

void TFirmwareUpdateFlow::Discard() {
    if (FBusy || FTransferring) return;
    JournalOnly("Update discarded");
    // Moves the files aside without updating, then closes the view.
    MoveFilesToBackup();
    FView.CloseView();
}

bool TFirmwareUpdateFlow::MoveToBackup(const std::string& AFile, const std::string& AFolder) {
    const fs::path Backup = fs::path(AFolder) / "Backup";
    std::error_code Ec;
    // A failure here surfaces as the rename and the copy failing below.
    fs::create_directories(Backup, Ec);
    const fs::path Target = Backup / fs::path(AFile).filename();
    // A rename never loses the file; across file systems copy, sync and delete only after that.
    fs::rename(AFile, Target, Ec);
    if (!Ec) return true;
    Ec.clear();
    // Any failure before the remove leaves the original file where it was.
    if (!fs::copy_file(AFile, Target, fs::copy_options::overwrite_existing, Ec) || Ec) return false;
    const int Fd = ::open(Target.c_str(), O_RDONLY);
    if (Fd < 0) return false;
    const bool Synced = ::fsync(Fd) == 0;
    ::close(Fd);
    if (!Synced) return false;
    return fs::remove(AFile, Ec) && !Ec;
}

void TFirmwareUpdateFlow::MoveFilesToBackup() {
    // Each call moves only the first file by name from each folder, and does so for both folders
    // regardless of which one the update used.
    FindFiles(false);
    if (!FFilename100.empty() && !MoveToBackup(FFilename100, TFolders::FirmwareFolder()))
        JournalOnly("Cannot move " + FFilename100 + " to the backup folder");
    if (!FFilename200.empty() && !MoveToBackup(FFilename200, TFolders::Firmware200Folder()))
        JournalOnly("Cannot move " + FFilename200 + " to the backup folder");
}
