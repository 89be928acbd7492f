// The ECG window: its read-out formats, the lead boxes kept in step with the chart, pictures
// saved with their caption strip under free names, errors shown, and the record button
// following the recorder.
#include "DesktopFixture.h"
#include "core/HeartModelMessages.h"
#include "interfaces/ECGChart.h"
#include "interfaces/RecordFile.h"
#include "ui/ecg/ECGForm.h"
#include "ui/ecg/ECGReadouts.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Standard output and error of a shell command line; empty when it failed to start.
std::string RunProgram(const std::string& ACommand) {
    std::string Out;
    if (FILE* P = ::popen((ACommand + " 2>&1").c_str(), "r")) {
        char Buf[512];
        for (size_t N; (N = std::fread(Buf, 1, sizeof Buf, P)) > 0;)
            Out.append(Buf, N);
        Out += "exit " + std::to_string(::pclose(P));
    }
    return Out;
}

TEST(ECGReadouts, TimeTexts) {
    const struct {
        TKordavexTime Ms;
        const char* Text;
    } Cases[] = {
        {0, "0.00 s"},          {59990, "59.99 s"},        {60000, "1:00.00 min"},
        {75300, "1:15.30 min"}, {3599990, "59:59.99 min"}, {3600000, "1:00:00 h"},
        {3725000, "1:02:05 h"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ECGTimeText(C.Ms), C.Text) << C.Ms;
}

TEST(ECGReadouts, CursorIntervalAndRate) {
    const struct {
        bool Both;
        TKordavexTime Left, Right;
        const char* Interval;
        const char* Rate;
    } Cases[] = {
        {true, 1000, 1250, "0.250 s", "240 bpm"},
        {true, 1250, 1000, "0.250 s", "240 bpm"}, // the right cursor left of the left one
        {true, 2000, 2800, "0.800 s", " 75 bpm"},
        {true, 1000, 1100, "0.100 s", "600 bpm"}, // the highest rate shown
        {true, 1000, 1050, "0.050 s", ""},        // 1200 per minute is no rate
        {true, 1000, 1000, "0.000 s", ""},        // no interval, no division
        {false, 1000, 1250, "", ""},              // one cursor or none
    };
    for (const auto& C : Cases) {
        const TCursorReadout R = ECGCursorReadout(C.Both, C.Left, C.Right);
        EXPECT_EQ(QString::fromStdString(R.Interval).trimmed().toStdString(), C.Interval) << C.Left << " " << C.Right;
        EXPECT_EQ(R.Rate, C.Rate) << C.Left << " " << C.Right;
    }
}

TEST(ECGReadouts, PictureNamesCountUpAndEndInATimeStamp) {
    const fs::path Dir = fs::temp_directory_path() / ("kx-pic-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    EXPECT_EQ(FirstFreePictureName(Dir.string()), "ecg_000.jpg");
    std::ofstream(Dir / "ecg_000.jpg") << "x";
    std::ofstream(Dir / "ecg_002.jpg") << "x";
    EXPECT_EQ(FirstFreePictureName(Dir.string()), "ecg_001.jpg");
    for (int I = 0; I <= 999; ++I) {
        char N[32];
        std::snprintf(N, sizeof N, "ecg_%3.3d.jpg", I);
        std::ofstream(Dir / N) << "x";
    }
    const std::string Stamped = FirstFreePictureName(Dir.string());
    EXPECT_EQ(Stamped.rfind("ecg_20", 0), 0u) << Stamped;
    EXPECT_FALSE(fs::exists(Dir / Stamped));
    fs::remove_all(Dir);
}

class ECGFormTest : public DesktopFixture {
protected:
    static QCheckBox* LeadBox(TECGForm& AForm, int ATag) {
        return AForm.findChild<QCheckBox*>(QStringLiteral("cbLead%1").arg(ATag));
    }
};

TEST_F(ECGFormTest, UncheckingEveryLeadLeavesLeadIAndTheBoxesFollowTheChart) {
    TECGForm Form;
    Form.InitializeInterfaceLinks();
    Form.resize(900, 500);
    Form.SetTraces(TECGLeads{elI, elII, elRV});
    EXPECT_TRUE(LeadBox(Form, 1)->isChecked());
    EXPECT_TRUE(LeadBox(Form, 2)->isChecked());
    EXPECT_FALSE(LeadBox(Form, 3)->isChecked());
    EXPECT_TRUE(LeadBox(Form, 5)->isChecked());
    // Clicked off one by one: the chart never shows nothing, lead I comes back checked.
    for (int Tag : {2, 5}) {
        LeadBox(Form, Tag)->click();
        EXPECT_FALSE(Form.GetTraces().Contains(TECGLead(Tag))) << Tag;
        EXPECT_FALSE(LeadBox(Form, Tag)->isChecked()) << Tag;
    }
    LeadBox(Form, 1)->click();
    ASSERT_FALSE(Form.GetTraces().Empty());
    EXPECT_EQ(Form.Chart().GetLeadString(), "I");
    EXPECT_TRUE(LeadBox(Form, 1)->isChecked());
    for (int Tag = 2; Tag <= 7; ++Tag)
        EXPECT_FALSE(LeadBox(Form, Tag)->isChecked()) << Tag;
    // A lead the device type does not allow cannot be chosen.
    Form.SetDeviceType(dtSICD);
    EXPECT_FALSE(LeadBox(Form, 4)->isEnabled());
    EXPECT_EQ(Form.Chart().GetDeviceType(), dtSICD);
    for (const char* Name : {"cbAcc", "cbrv", "cbls"}) {
        auto* C = Form.findChild<QCheckBox*>(QString::fromLatin1(Name));
        ASSERT_TRUE(C) << Name;
        EXPECT_FALSE(C->isEnabled()) << Name;
    }
    Form.Finalize();
}

TEST_F(ECGFormTest, SavedPicturesCarryTheCaptionStripUnderFreeNamesAndFailuresAreShown) {
    TECGForm Form;
    Form.InitializeInterfaceLinks();
    Form.resize(900, 500);
    Form.show();
    Form.ChartWidget().InitECG(true);
    ASSERT_TRUE(PumpUntil([&] { return !Form.Chart().GetScreenImage().isNull(); }));
    const QImage Chart = Form.Chart().GetScreenImage();
    std::vector<QString> Proposed;
    QString Target;
    Form.SetPictureDialog([&](const QString& AFolder, const QString& AName) {
        Proposed.push_back(AName);
        return Target.isNull() ? AFolder + QLatin1Char('/') + AName : Target;
    });
    std::vector<QString> Errors;
    Form.SetErrorSink([&](const QString& AText) { Errors.push_back(AText); });

    Form.findChild<QPushButton*>(QStringLiteral("btnSaveImage"))->click();
    Form.SaveImage();
    ASSERT_EQ(Proposed.size(), 2u);
    EXPECT_EQ(Proposed[0], QStringLiteral("ecg_000.jpg"));
    EXPECT_EQ(Proposed[1], QStringLiteral("ecg_001.jpg"));
    EXPECT_TRUE(Errors.empty());
    const std::string Pictures = TFolders::PicturesFolder();
    QImage Saved(QString::fromStdString(Pictures + "/ecg_000.jpg"));
    ASSERT_FALSE(Saved.isNull());
    EXPECT_EQ(Saved.height(), Chart.height() + KECGCaptionStrip);
    EXPECT_EQ(Saved.width(), Chart.width());
    // The strip is white paper with black text.
    const QImage Exact = Form.Picture();
    int Dark = 0;
    for (int Y = Chart.height(); Y < Exact.height(); ++Y)
        for (int X = 0; X < Exact.width(); ++X)
            if (qGray(Exact.pixel(X, Y)) < 100) ++Dark;
    EXPECT_GT(Dark, 50) << "caption text";
    EXPECT_EQ(Exact.pixel(Exact.width() - 1, Exact.height() - 1) & 0xffffffu, 0xffffffu);

    // PNG by the extension.
    Target = QString::fromStdString(Pictures + "/class.png");
    Form.SaveImage();
    QFile Png(Target);
    ASSERT_TRUE(Png.open(QIODevice::ReadOnly));
    EXPECT_EQ(Png.read(4), QByteArray("\x89PNG"));
    QFile Jpg(QString::fromStdString(Pictures + "/ecg_001.jpg"));
    ASSERT_TRUE(Jpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(Jpg.read(2), QByteArray("\xFF\xD8"));

    // A folder that cannot take the file: an error, not a silent success.
    Target = QString::fromStdString((DataRoot / "missing" / "ecg.jpg").string());
    Form.SaveImage();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("could not be saved"))) << Errors[0].toStdString();
    EXPECT_FALSE(fs::exists(DataRoot / "missing"));
    if (::geteuid() != 0) { // the superuser writes anywhere
        const fs::path ReadOnly = DataRoot / "readonly";
        fs::create_directories(ReadOnly);
        fs::permissions(ReadOnly, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        Target = QString::fromStdString((ReadOnly / "ecg.jpg").string());
        Form.SaveImage();
        EXPECT_EQ(Errors.size(), 2u);
        fs::permissions(ReadOnly, fs::perms::owner_all, fs::perm_options::replace);
    }
    Form.Finalize();
}

// The sweep speed button shows the speed ("12.5 mm/s"), a longer caption than the one it was
// made with: every speed keeps its caption whole (at scale factor 2 it was cut off).
TEST_F(ECGFormTest, TheSpeedButtonIsWideEnoughForEverySpeed) {
    TECGForm Form;
    Form.InitializeInterfaceLinks();
    Form.resize(200, 500); // narrower than the rows: every button at its least width
    Form.show();
    auto* Speed = Form.findChild<QPushButton*>(QStringLiteral("btnSpeed"));
    ASSERT_NE(Speed, nullptr);
    std::set<std::string> Seen;
    for (int K = 0; K < 8; ++K) {
        Speed->click();
        QCoreApplication::processEvents();
        Seen.insert(Speed->text().toStdString());
        EXPECT_TRUE(Speed->text().endsWith(QStringLiteral(" mm/s"))) << Speed->text().toStdString();
        EXPECT_GE(Speed->width(), Speed->fontMetrics().horizontalAdvance(Speed->text()))
            << Speed->text().toStdString();
    }
    EXPECT_GE(Seen.size(), 2u) << "the button rolls over the speeds";
}

TEST_F(ECGFormTest, FreezeEnablesReviewAndTwoCursorsMeasureTheInterval) {
    TECGForm Form;
    Form.InitializeInterfaceLinks();
    Form.resize(900, 500);
    Form.show();
    StartSimulation();
    auto Sim = TKordavexFactory::GetInterface<ISimState>();
    ASSERT_TRUE(PumpUntil([&] { return Sim->GetSimulationTime() > 3000; }, 20000));
    auto* Freeze = Form.findChild<QPushButton*>(QStringLiteral("btnFreeze"));
    auto* Back = Form.findChild<QPushButton*>(QStringLiteral("btnBackward"));
    auto* Cursor = Form.findChild<QPushButton*>(QStringLiteral("btnCursorSmallForward"));
    EXPECT_FALSE(Back->isEnabled());
    EXPECT_FALSE(Cursor->isEnabled());
    Freeze->click();
    EXPECT_TRUE(Form.Freeze());
    EXPECT_EQ(Freeze->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(Back->isEnabled());
    EXPECT_TRUE(Cursor->isEnabled());
    auto* Diff = Form.findChild<QLabel*>(QStringLiteral("DiffLabel"));
    auto* Freq = Form.findChild<QLabel*>(QStringLiteral("FreqLabel"));
    auto* Time = Form.findChild<QLabel*>(QStringLiteral("TimeLabel"));
    // One cursor: no interval yet.
    Form.Chart().PlaceCursor(true, 100, 20);
    QCoreApplication::processEvents();
    ASSERT_TRUE(PumpUntil([&] { return Time->text().endsWith(QStringLiteral(" s")); }));
    EXPECT_TRUE(Diff->text().isEmpty());
    // The second one a screen distance away; the read-outs follow the chart's cursor times.
    Form.Chart().PlaceCursor(false, 100 + 5 * Form.Chart().GetUnitSize(), 20);
    ASSERT_TRUE(PumpUntil([&] { return !Diff->text().isEmpty(); }));
    const TKordavexTime L = Form.Chart().GetCursorTime(true), R = Form.Chart().GetCursorTime(false);
    const TCursorReadout Expected = ECGCursorReadout(true, L, R);
    EXPECT_EQ(Diff->text().toStdString(), Expected.Interval);
    EXPECT_EQ(Freq->text().toStdString(), Expected.Rate);
    EXPECT_FALSE(Freq->text().isEmpty()) << "five units at 25 mm/s is one second: 60 bpm";
    // The cursor keys move the right cursor by a step: the interval changes.
    Cursor->setFocus();
    const QString Before = Diff->text();
    Form.MoveCursor(true, 10, false);
    ASSERT_TRUE(PumpUntil([&] { return Diff->text() != Before; }));
    Freeze->click();
    EXPECT_FALSE(Form.Freeze());
    EXPECT_EQ(Freeze->text(), QStringLiteral("Freeze"));
    EXPECT_TRUE(Diff->text().isEmpty());
    EXPECT_FALSE(Back->isEnabled());
    // Lead names and scales are on the chart, one label per shown trace and stripe.
    const auto Labels = Form.ChartLabels();
    ASSERT_FALSE(Labels.empty());
    EXPECT_TRUE(Labels.front().Text.startsWith(QString::fromStdString(
        Form.Chart().GetLeadName(Form.Chart().GetECGLeadForTrace(0)))));
    EXPECT_TRUE(Labels.front().Text.endsWith(QStringLiteral("mV/cm")));
    EXPECT_TRUE(Labels.back().Text.endsWith(QStringLiteral("mm/s")));
    Form.Finalize();
}

TEST_F(ECGFormTest, TheRecordButtonFollowsTheRecorder) {
    TECGForm Form;
    Form.InitializeInterfaceLinks();
    auto Recorder = TKordavexFactory::GetInterface<IRecordFile>();
    const std::string File = (DataRoot / "run.rec").string();
    bool Cancel = true;
    Recorder->SetSaveFileDialog([&](const TSaveFileRequest&) { return Cancel ? std::string() : File; });
    auto* Rec = Form.findChild<QPushButton*>(QStringLiteral("btnRecord"));
    // Cancelled: nothing starts, the caption stays.
    Rec->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Recorder->GetRecording());
    EXPECT_EQ(Rec->text(), QStringLiteral("Start Rec"));
    Cancel = false;
    StartSimulation();
    Rec->click();
    EXPECT_TRUE(Recorder->GetRecording());
    ASSERT_TRUE(PumpUntil([&] { return Rec->text() == QStringLiteral("Stop Rec"); }));
    // A few hundred simulated milliseconds of records go into the file.
    ASSERT_TRUE(PumpUntil([&] { return fs::file_size(File) >= 128u + 300u * 96u; }, 10000));
    // Stopped elsewhere (the program's end, a macro): the caption follows the recorder's word.
    Recorder->Stop();
    ASSERT_TRUE(PumpUntil([&] { return Rec->text() == QStringLiteral("Start Rec"); }));
    Form.Finalize();
    // The program's own reader takes the recording: header, count and the simulated times.
    const uintmax_t Records = (fs::file_size(File) - 128u) / 96u;
    const std::string Info = RunProgram(std::string(KX_KORDAVEX3) + " --rec-info '" + File + "'");
    EXPECT_TRUE(Info.ends_with("exit 0")) << Info;
    EXPECT_NE(Info.find("Identification: Kord\n"), std::string::npos) << Info;
    EXPECT_NE(Info.find("Records: " + std::to_string(Records) + " "), std::string::npos) << Info;
    const size_t First = Info.find("First simulated time: "), Last = Info.find("Last simulated time: ");
    ASSERT_NE(First, std::string::npos) << Info;
    ASSERT_NE(Last, std::string::npos) << Info;
    const long long FirstMs = std::stoll(Info.substr(First + 22)), LastMs = std::stoll(Info.substr(Last + 21));
    EXPECT_EQ(LastMs - FirstMs + 1, (long long)Records) << "one record per simulated millisecond\n" << Info;
}

} // namespace
