// The firmware update on the real device and USB layer with the virtual box's boot loader behind
// them: the transfer's result codes, and the whole flow from the update file to the backup folder.
#include "FirmwareFixture.h"
#include "core/Subject.h"
#include "usb/FirmwareUpdateFlow.h"

#include <zip.h>

namespace fs = std::filesystem;

namespace {

// One call of the update's report callback: the block reached and a message, which is empty for
// plain progress.
struct TReport {
    int Block;
    std::string Message;
};

// Records what the update flow shows instead of drawing it, so a test can compare steps, progress
// and button states afterwards.
class TRecordingView final : public IFWUpdateView {
public:
    explicit TRecordingView(TEventLoopDispatcher& ADispatcher) : FDispatcher(ADispatcher) {}
    void ShowStep(const std::string& AText) override { Steps.push_back(AText); }
    void SetProgressMaximum(int AMaximum) override { Maximum = AMaximum; }
    // Stores the value, then calls OnProgress, which a test uses to act in the middle of a
    // transfer.
    void SetProgress(int AValue) override {
        Progress = AValue;
        if (OnProgress) OnProgress(AValue);
    }
    std::function<void(int)> OnProgress;
    void SetButtons(bool AEnabled, bool AYesVisible, bool ADiscardEnabled, bool ANoIsClose) override {
        Enabled = AEnabled, YesVisible = AYesVisible, DiscardEnabled = ADiscardEnabled, NoIsClose = ANoIsClose;
    }
    // Runs the tasks posted to the test's dispatcher; work posted from OnProgress therefore runs
    // while the transfer is still going.
    void ProcessEvents() override { FDispatcher.ProcessPending(); }
    void CloseView() override { Closed = true; }
    std::vector<std::string> Steps;
    // Progress starts at -1 so a view that never got progress differs from one at 0; every button
    // starts enabled and visible.
    int Maximum = 0, Progress = -1;
    bool Enabled = true, YesVisible = true, DiscardEnabled = true, NoIsClose = false, Closed = false;

private:
    TEventLoopDispatcher& FDispatcher;
};

// A ZIP archive with the given entries, stored uncompressed (so a test can break its CRC).
std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& AEntries) {
    zip_error_t E;
    zip_error_init(&E);
    // The target is an empty in-memory source; zip_source_keep adds a reference so it outlives
    // zip_close, which writes the archive into it and frees the archive.
    zip_source_t* Target = zip_source_buffer_create(nullptr, 0, 0, &E);
    zip_source_keep(Target);
    zip_t* Z = zip_open_from_source(Target, ZIP_TRUNCATE, &E);
    for (const auto& [Name, Bytes] : AEntries) {
        // With a free flag of 0 the source neither copies nor frees the entry's bytes, so AEntries
        // must live until zip_close.
        zip_source_t* S = zip_source_buffer(Z, Bytes.data(), Bytes.size(), 0);
        const zip_int64_t Index = zip_file_add(Z, Name.c_str(), S, 0);
        // The store method keeps each entry uncompressed, so a flipped byte reaches the CRC check
        // unchanged.
        zip_set_file_compression(Z, zip_uint64_t(Index), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(Z), 0);
    // After the close the target's size is the archive's size; the bytes are read back in one
    // call, then the kept reference is dropped.
    zip_stat_t St;
    zip_stat_init(&St);
    zip_source_stat(Target, &St);
    std::vector<uint8_t> Out(size_t(St.size));
    zip_source_open(Target);
    zip_source_read(Target, Out.data(), Out.size());
    zip_source_close(Target);
    zip_source_free(Target);
    zip_error_fini(&E);
    return Out;
}

} // namespace

class FirmwareUpdate : public FirmwareFixture {
protected:
    // Clears the reports and presets Error to 255, a value none of the expected codes uses; the
    // callback records every report in order.
    bool Update(const std::vector<uint8_t>& AImage) {
        Reports.clear();
        Error = 255;
        return Device->UpdateFirmware(
            AImage, [this](int ABlock, const std::string& AMessage) { Reports.push_back({ABlock, AMessage}); }, Error,
            hwvNotApplicable);
    }
    // Keeps only reports with text, since plain progress reports carry an empty message.
    std::vector<std::string> Messages() const {
        std::vector<std::string> R;
        for (const auto& P : Reports)
            if (!P.Message.empty()) R.push_back(P.Message);
        return R;
    }
    // Returns -1 when nothing was reported at all.
    int LastBlock() const { return Reports.empty() ? -1 : Reports.back().Block; }

    std::vector<TReport> Reports;
    uint8_t Error = 255;
};

// A revision 600 box in its boot loader takes the image in 8192 blocks into bank 1. The device
// announces updating, then open again.
TEST_F(FirmwareUpdate, RevisionSixHundredGetsTheFirstHalfMegabyteInCode48Blocks) {
    SetBox(600);
    OpenBootLoader();
    const std::vector<uint8_t> Image = TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 0x0305);
    std::vector<TDeviceState> States;
    auto Watch = MakeObserver([&](const TGUID& AKind, const TMessagePtr& AData) {
        if (AKind == nkDeviceMessage)
            if (auto M = std::dynamic_pointer_cast<const IDeviceMessage>(AData)) States.push_back(M->DeviceState());
    });
    Device->GetOnKordavexChanged()->Attach(Watch);
    EXPECT_TRUE(Update(Image));
    Device->GetOnKordavexChanged()->Detach(Watch);
    EXPECT_EQ(Error, 0);
    // Exactly two device messages are expected: one entering the update, one leaving it.
    EXPECT_EQ(States, (std::vector<TDeviceState>{dsUpdating, dsOpen}));
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
    const TVirtualBoxCounters C = Box->GetCounters();
    EXPECT_EQ(C.UpdateBlocks, 8192); // the box takes only code 48 from a revision of 512 and above
    EXPECT_EQ(C.LastUpdateBlock, 8191u);
    // The last report names 8192, one past the box's last block index of 8191.
    EXPECT_EQ(LastBlock(), 8192);
    EXPECT_TRUE(Messages().empty());
    // Only the first KX_FIRMWARE_SENT_SIZE bytes reach the bank; they are compared with the
    // image's start.
    const std::vector<uint8_t> Bank = Box->GetBankImage(1);
    ASSERT_EQ(Bank.size(), KX_FIRMWARE_SENT_SIZE);
    EXPECT_TRUE(std::equal(Bank.begin(), Bank.end(), Image.begin()));
}

TEST_F(FirmwareUpdate, TransferFailuresGiveTheirCodesAndStopWhereTheyHappened) {
    // Each row gives the box revision, the image size and the faults the virtual box plays. It
    // also gives the expected result, code, text reports and last block; PollMs, when set, is
    // passed as a third deadline.
    struct TCase {
        const char* Name;
        uint32_t Revision;
        size_t ImageSize;
        std::vector<TUpdateFault> Faults;
        bool Ok;
        uint8_t Code;
        std::vector<std::string> Messages;
        int StopsAt; // last block reported; -1 nothing sent
        int PollMs = 0;
    } Cases[] = {
        {"hwv100 image of the wrong size", 100, 1000, {}, false, 2, {}, 0},
        {"block 5 unanswered twice", 600, KX_FIRMWARE_IMAGE_SIZE_200, {{ufDrop, 5, 2}}, false, 6,
         {"Received Cmd: Command 0 unknown", "Received Cmd: Command 0 unknown"}, 5},
        {"block 0 refused twice", 600, KX_FIRMWARE_IMAGE_SIZE_200, {{ufRefuse, 0, 2, KX_INVALID_PARAM}}, false, 4,
         {"AckCode: KX_INVALID_PARAM", "AckCode: KX_INVALID_PARAM"}, 0},
        {"block 3 acknowledged as another command twice", 600, KX_FIRMWARE_IMAGE_SIZE_200, {{ufMisaddress, 3, 2}},
         false, 3, {"AckCmd: KXCMD_HTS_ID", "AckCmd: KXCMD_HTS_ID"}, 3},
        // Polled only after the limit: the acknowledgement (code 0) counts as late.
        {"acknowledgements seen after the limit", 600, KX_FIRMWARE_IMAGE_SIZE_200, {}, false, 5, {}, 1, 400},
        {"block 2 acknowledged late once", 600, KX_FIRMWARE_IMAGE_SIZE_200, {{ufDelay, 2, 1, KX_ACK, 350000}}, true, 0,
         {"Received Cmd: Command 0 unknown"}, 8192},
        {"block 0 refused once", 600, KX_FIRMWARE_IMAGE_SIZE_200, {{ufRefuse, 0, 1, KX_INVALID_PARAM}}, true, 0,
         {"AckCode: KX_INVALID_PARAM"}, 8192},
    };
    // The box changes only when a row's revision differs, so the rows switch to 100, back to 600
    // and then stay; each switch closes, replugs and reopens it.
    SetBox(600);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        if (Box->GetIdentity().HWRevision != Case.Revision) SetBox(Case.Revision);
        // Every row opens the boot loader anew, also after a failed transfer.
        OpenBootLoader();
        // Rows without PollMs pass two deadlines of 300 ms; the late-acknowledgement row passes
        // 1000, 300 and its PollMs.
        if (Case.PollMs)
            Device->SetUpdateDeadlines(std::chrono::milliseconds(1000), std::chrono::milliseconds(300),
                                       std::chrono::milliseconds(Case.PollMs));
        else
            Device->SetUpdateDeadlines(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
        // Records the block count before the row, so a row that sends nothing can be checked.
        const int64_t Before = Box->GetCounters().UpdateBlocks;
        for (const TUpdateFault& F : Case.Faults)
            Box->InjectUpdateFault(F);
        EXPECT_EQ(Update(TestImage(Case.ImageSize, 0x0400)), Case.Ok);
        EXPECT_EQ(Error, Case.Code);
        EXPECT_EQ(Messages(), Case.Messages);
        EXPECT_EQ(LastBlock(), Case.StopsAt);
        EXPECT_EQ(Device->GetDeviceState(), dsOpen);
        // Only the wrong-size row fails at block 0 without faults: its image is refused before any
        // block goes out.
        if (Case.StopsAt == 0 && !Case.Ok && Case.Faults.empty()) {
            EXPECT_EQ(Box->GetCounters().UpdateBlocks, Before);
        }
        // Each fault is injected again with a count of 0 once the row ends, before the next row
        // opens.
        for (const TUpdateFault& F : Case.Faults)
            Box->InjectUpdateFault({F.Kind, F.Block, 0});
    }
}

TEST_F(FirmwareUpdate, RefusedUnlessTheBoxWaitsInItsBootLoader) {
    // The box powers on in its firmware rather than its boot loader, and is opened that way while
    // a thread distributes its packets.
    SetBox(600, false);
    Device->SetOpenTarget(otNewFirmware, 0);
    Device->Open();
    std::atomic<bool> Stop{false};
    // Distribute is pumped from a thread while the main thread runs the dispatcher, so received
    // packets reach the open sequence.
    std::thread Pump([&] {
        while (!Stop) {
            Device->Distribute();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Dispatcher->RunUntil([&] { return Device->GetDeviceState() == dsOpen && Device->GetDeviceInfo().HW_Revision; },
                         std::chrono::seconds(15));
    Stop = true;
    Pump.join();
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    // The update is refused with code 1 before a single block goes out.
    EXPECT_FALSE(Update(TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 1)));
    EXPECT_EQ(Error, 1);
    EXPECT_EQ(Box->GetCounters().UpdateBlocks, 0);
}

// A restart of the box is seen three ways: its thread notifies the removal and the arrival (one
// close, one open posted to the main thread), and whoever distributes handles the restart's
// acknowledgement (a close that keeps the open timer). Here the acknowledgement is handled after
// both notifications were posted and before the main thread runs any of them: its close then
// comes after the new connection's open and must leave that connection and its timer alone.
TEST_F(FirmwareUpdate, TheRestartsLateAcknowledgementLeavesTheNextConnectionOpen) {
    SetBox(600);
    OpenBootLoader();
    // The queue is emptied first, so the counts below hold only what the restart posts.
    Dispatcher->ProcessPending();
    ASSERT_EQ(Dispatcher->PendingCount(), 0u);
    const uint64_t Before = Device->Connection();
    const int64_t Reboots = Box->GetCounters().Reboots;
    Device->SendReset();
    // The main thread waits: nothing posted to it runs yet.
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls without running the dispatcher until the box has rebooted, two tasks are pending and
    // the acknowledgement waits in the receive list, or 5 s pass.
    while (!(Box->GetCounters().Reboots > Reboots && Dispatcher->PendingCount() >= 2 &&
             Device->GetReceiveCommandListCount() > 0) &&
           std::chrono::steady_clock::now() < Limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Dispatcher->PendingCount(), 2u) << "the removal's close and the arrival's open";
    ASSERT_GT(Device->GetReceiveCommandListCount(), 0) << "the reset's acknowledgement";
    // Handling the acknowledgement now posts its close as the third task, behind the arrival's
    // open.
    Device->Distribute();
    ASSERT_EQ(Dispatcher->PendingCount(), 3u);

    std::atomic<bool> Stop{false};
    std::thread Pump([&] {
        while (!Stop) {
            Device->Distribute();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Back in the boot loader, the box is opened by the arrival alone: one new connection.
    Dispatcher->RunUntil([&] { return Device->GetDeviceState() == dsOpen; }, std::chrono::seconds(5));
    Stop = true;
    Pump.join();
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
    // One new connection and one journal line: the late close was recognised as an earlier
    // connection's and left the new one open.
    EXPECT_EQ(Device->Connection(), Before + 1);
    EXPECT_EQ(JournalCount("TKordavexDevice.CloseDevice - an earlier connection's close, ignored"), 1);
}

// ---- the whole flow ------------------------------------------------------------------------

class FirmwareFlow : public FirmwareFixture {
protected:
    // The view wraps the fixture's dispatcher, so its ProcessEvents runs that dispatcher's posted
    // tasks.
    void SetUp() override {
        FirmwareFixture::SetUp();
        View = std::make_unique<TRecordingView>(*Dispatcher);
        Flow = std::make_shared<TFirmwareUpdateFlow>(*View, Device);
    }
    // The flow is hidden and released before the fixture finalises the components and drops the
    // device.
    void TearDown() override {
        Flow->Hide();
        Flow.reset();
        FirmwareFixture::TearDown();
    }
    // Busy must be true right after Yes with the default target, and must turn false within 40 s
    // of running the dispatcher.
    void RunYes() {
        ASSERT_TRUE(Flow->IsUpdateAvail());
        Flow->Show();
        Flow->Yes(fdDefault);
        EXPECT_TRUE(Flow->Busy());
        Dispatcher->RunUntil([&] { return !Flow->Busy(); }, std::chrono::seconds(40));
        ASSERT_FALSE(Flow->Busy());
    }
    std::unique_ptr<TRecordingView> View;
    std::shared_ptr<TFirmwareUpdateFlow> Flow;
};

TEST_F(FirmwareFlow, UpdatesTheBoxAndMovesTheFileToTheBackup) {
    SetBox(600);
    const std::vector<uint8_t> Image = TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 0x0305);
    // The first by sorted name is taken, whatever the directory order.
    const std::string File = WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpdA.kv3", Packed(Image));
    // B sorts after A, so it is not taken and stays where it is.
    WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpdB.kv3", Packed(TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 9)));
    WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpd0.kv3", {}); // empty: skipped
    RunYes();
    EXPECT_EQ(View->Steps, (std::vector<std::string>{"Opening connection to interface", "Decrypt file", "Unzip file",
                                                     "Transmitting firmware", "Firmware successfully transmitted"}));
    // The progress maximum and final value are both 8192 blocks; afterwards No reads Close, Yes is
    // hidden and discard is disabled.
    EXPECT_TRUE(Flow->UpdateOk());
    EXPECT_EQ(Flow->HWVersion(), 600u);
    EXPECT_EQ(View->Maximum, 8192);
    EXPECT_EQ(View->Progress, 8192);
    EXPECT_TRUE(View->Enabled && View->NoIsClose && !View->YesVisible && !View->DiscardEnabled);
    // The file used moves to the Backup subfolder of its folder.
    EXPECT_FALSE(fs::exists(File));
    EXPECT_TRUE(fs::exists(TFolders::Firmware200Folder() + "/Backup/FWUpdA.kv3"));
    EXPECT_TRUE(fs::exists(TFolders::Firmware200Folder() + "/FWUpdB.kv3"));
    EXPECT_EQ(JournalCount("FW-Update: Firmware successfully transmitted"), 1);
    EXPECT_EQ(JournalCount("FW-Update: FW update version 200 available: " + File), 1);
    const std::vector<uint8_t> Bank = Box->GetBankImage(1);
    ASSERT_EQ(Bank.size(), KX_FIRMWARE_SENT_SIZE);
    EXPECT_TRUE(std::equal(Bank.begin(), Bank.end(), Image.begin()));
    EXPECT_EQ(Device->GetDeviceState(), dsOpen); // still in the boot loader
}

TEST_F(FirmwareFlow, BadFilesAndUnknownRevisionsSendNothingAndKeepTheFiles) {
    const std::vector<uint8_t> Image = TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 0x0305);
    // A one-entry stored archive of the image, whose CRC is broken below.
    std::vector<uint8_t> BrokenCrc = StoredZip({{"image.bin", Image}});
    // Flip a byte of the stored image: the archive still opens, its CRC no longer matches.
    BrokenCrc[BrokenCrc.size() / 2] ^= 0x55;
    TCrypto Crypto;
    const std::string Key = FirmwareKey();
    // Rows built with this carry the right key around a bad archive, so they fail at unzipping.
    auto Enciphered = [&](const std::vector<uint8_t>& AClear) { return Crypto.EncryptBytes(AClear, Key); };
    TCrypto Other;
    // Each row writes FWUpdX.kv3 into the version 200 folder and names the last steps the view
    // must show.
    struct TCase {
        const char* Name;
        uint32_t Revision;
        std::vector<uint8_t> File;
        std::vector<std::string> Tail; // the last steps shown
    } Cases[] = {
        {"shorter than salt and vector", 600, std::vector<uint8_t>(23, 1),
         {"Error while decrypting the file", "File FWUpdX.kv3 is probably damaged"}},
        {"wrong key", 600, Other.EncryptBytes(ZipFirmwareImage(Image), "another key"),
         {"File FWUpdX.kv3 cannot be unzipped."}},
        {"two entries", 600, Enciphered(StoredZip({{"a.bin", Image}, {"b.bin", Image}})),
         {"File FWUpdX.kv3 cannot be unzipped."}},
        {"broken CRC", 600, Enciphered(BrokenCrc), {"File FWUpdX.kv3 cannot be unzipped."}},
        {"oversize entry", 600, Enciphered(ZipFirmwareImage(TestImage(KX_FIRMWARE_IMAGE_SIZE_200 + 1, 1))),
         {"File FWUpdX.kv3 cannot be unzipped."}},
        {"revision 0", 0, Packed(Image), {"Opening connection to interface", "Cannot determine hardware revision"}},
        {"revision 100 without a file in its folder", 100, Packed(Image),
         {"Opening connection to interface", "Cannot find firmware update file"}},
    };
    // Every row sets the box, rewrites the file and clears the steps, so the tail compared is the
    // row's own.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SetBox(Case.Revision);
        const std::string File = WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpdX.kv3", Case.File);
        View->Steps.clear();
        RunYes();
        ASSERT_GE(View->Steps.size(), Case.Tail.size());
        // Compares only the last Tail.size() steps shown.
        EXPECT_EQ(std::vector<std::string>(View->Steps.end() - long(Case.Tail.size()), View->Steps.end()), Case.Tail);
        EXPECT_FALSE(Flow->UpdateOk());
        // Nothing reaches the box, the file stays, and all four button states are back to usable.
        EXPECT_EQ(Box->GetCounters().UpdateBlocks, 0);
        EXPECT_TRUE(fs::exists(File));
        EXPECT_TRUE(View->Enabled && View->YesVisible && View->DiscardEnabled && View->NoIsClose);
    }
}

TEST_F(FirmwareFlow, DiscardMovesTheFilesAndCloses) {
    // One file in each firmware folder; Discard handles both of them.
    const std::string A = WriteUpdateFile(TFolders::FirmwareFolder(), "FWUpd1.kv3", {1, 2, 3});
    const std::string B = WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpd2.kv3", {4, 5, 6});
    // A file of the same name in the backup is replaced.
    fs::create_directories(TFolders::FirmwareFolder() + "/Backup");
    WriteUpdateFile(TFolders::FirmwareFolder() + "/Backup", "FWUpd1.kv3", {9});
    ASSERT_TRUE(Flow->IsUpdateAvail());
    Flow->Discard();
    EXPECT_TRUE(View->Closed);
    EXPECT_EQ(JournalCount("FW-Update: Update discarded"), 1);
    EXPECT_FALSE(fs::exists(A));
    EXPECT_FALSE(fs::exists(B));
    // The backup now holds A's bytes instead of the single 9 written there before.
    EXPECT_EQ(TTempFolder::ReadFile(TFolders::FirmwareFolder() + "/Backup/FWUpd1.kv3"), std::string("\1\2\3"));
    EXPECT_TRUE(fs::exists(TFolders::Firmware200Folder() + "/Backup/FWUpd2.kv3"));
    // With both files moved away, no update remains.
    EXPECT_FALSE(Flow->IsUpdateAvail());
}

TEST_F(FirmwareFlow, TimerCannotEndATransferOrReenableTheButtons) {
    SetBox(600);
    WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpdA.kv3", Packed(TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 3)));
    // The timer fires in the middle of the transfer, while the progress callback lets the window's
    // messages run; a "Yes" pressed then would nest a second update.
    int Fired = 0;
    bool EnabledDuringTransfer = false;
    // At blocks 100 and 4000 a task is posted; the view's ProcessEvents runs it during the
    // transfer, where it fires the timer and presses Yes again.
    View->OnProgress = [&](int ABlock) {
        if (ABlock != 100 && ABlock != 4000) return;
        Dispatcher->Post([&] {
            ++Fired;
            EXPECT_TRUE(Flow->Transferring());
            EXPECT_TRUE(Flow->TimerActive());
            Flow->TimerExpired();
            Flow->Yes(fdDefault);
            // Notes whether the buttons were enabled at any of these moments.
            EnabledDuringTransfer |= View->Enabled;
        });
    };
    ASSERT_TRUE(Flow->IsUpdateAvail());
    Flow->Show();
    Flow->Yes(fdDefault);
    Dispatcher->RunUntil([&] { return !Flow->Busy(); }, std::chrono::seconds(40));
    // Both tasks ran and the timer ended; the box counts only one transfer of 8192 blocks.
    EXPECT_EQ(Fired, 2);
    EXPECT_FALSE(Flow->TimerActive());
    EXPECT_FALSE(EnabledDuringTransfer);
    EXPECT_TRUE(Flow->UpdateOk());
    EXPECT_EQ(Box->GetCounters().UpdateBlocks, 8192);
}
