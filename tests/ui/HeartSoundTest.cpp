// The animated heart's pictures and recolouring, on the running engine too, and the sounds
// played for paces, senses and phrenic stimulation.
#include "DesktopFixture.h"
#include "core/HeartModelMessages.h"
#include "interfaces/NotificationKinds.h"
#include "ui/heart/AnimatedHeart.h"
#include "ui/sound/SoundModule.h"

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// The parts each picture draws.
std::set<int> PartsOf(const std::string& APicture) {
    // Builds the part numbers each picture must contain. Every picture has parts 84 to 109 and
    // 111. SICD stops there, while the rest add 82 and 83. CSPV2 adds only 126. The others add 116
    // and 117, and SINUSCORONAR and QUADRIPOLAR add their own extra sets. For example, STANDARD
    // ends with 26 + 1 + 2 + 2 = 31 parts.
    std::set<int> P;
    for (int I = 84; I <= 109; ++I)
        P.insert(I);
    P.insert(111);
    if (APicture == "SICD") return P;
    P.insert(82);
    P.insert(83);
    if (APicture == "CSPV2") {
        P.insert(126);
        return P;
    }
    P.insert({116, 117});
    if (APicture == "SINUSCORONAR") P.insert({110, 112, 115, 118});
    // QUADRIPOLAR has SINUSCORONAR's four extra parts plus 113 and 114.
    if (APicture == "QUADRIPOLAR") P.insert({110, 112, 113, 114, 115, 118});
    return P;
}

// Each picture is loaded and scaled to its own size and to three others, including the small
// 240x200 size. Every expected part must keep at least one pixel at every size, and no unexpected
// part may appear.
TEST(HeartPictures, EveryPartOfEveryPictureHasPixelsAtEverySize) {
    for (const char* Name : {"STANDARD", "SINUSCORONAR", "QUADRIPOLAR", "SICD", "CSPV2"}) {
        std::string Error;
        const QImage Map = LoadHeartPicture(Name, Error);
        ASSERT_FALSE(Map.isNull()) << Name << ": " << Error;
        // The sizes have different aspect ratios, so scaling is exercised both with and without
        // distortion.
        for (const QSize Size : {Map.size(), QSize(320, 240), QSize(640, 360), QSize(240, 200)}) {
            const QImage Scaled = ScaleHeartMap(Map, Size);
            ASSERT_EQ(Scaled.size(), Size);
            const THeartParts Parts = CollectHeartParts(Scaled);
            const std::set<int> Expected = PartsOf(Name);
            // Every number from KFirstHeartPart to KLastHeartPart is checked. Expected parts need
            // pixels, and all other numbers must have none.
            for (int P = KFirstHeartPart; P <= KLastHeartPart; ++P) {
                if (Expected.count(P))
                    EXPECT_FALSE(Parts.Of(P).empty()) << Name << " part " << P << " at " << Size.width();
                else
                    EXPECT_TRUE(Parts.Of(P).empty()) << Name << " part " << P;
            }
            // Nearest neighbour: every scaled pixel carries a number the map has.
            std::set<int> InMap, InScaled;
            // Collects every palette index used in the source map and then in the scaled map. Any
            // index that appears only in the scaled image would come from blending rather than
            // nearest-neighbour picking.
            for (int Y = 0; Y < Map.height(); ++Y)
                for (int X = 0; X < Map.width(); ++X)
                    InMap.insert(Map.pixelIndex(X, Y));
            for (int Y = 0; Y < Scaled.height(); ++Y)
                for (int X = 0; X < Scaled.width(); ++X)
                    InScaled.insert(Scaled.pixelIndex(X, Y));
            for (int V : InScaled)
                EXPECT_TRUE(InMap.count(V)) << Name << " value " << V;
        }
    }
    std::string Error;
    // An unknown picture name yields a null image and a non-empty error text.
    EXPECT_TRUE(LoadHeartPicture("NOSUCH", Error).isNull());
    EXPECT_FALSE(Error.empty());
}

class HeartTest : public DesktopFixture {};

// Drawing part 82 in the stimulation colour must turn exactly its own pixels into that colour and
// leave every other pixel as it was.
TEST_F(HeartTest, RecolouringAPartChangesOnlyItsPixels) {
    TAnimatedHeart Heart;
    Heart.resize(400, 300);
    Heart.show();
    Heart.SetDeviceType(dtStandard);
    ASSERT_TRUE(Heart.Error().isEmpty()) << Heart.Error().toStdString();
    EXPECT_EQ(Heart.PictureName(), "STANDARD");
    // copy() detaches Before from the surface, which DrawParts repaints in place.
    const QImage Before = Heart.Surface().copy();
    const auto& Pixels = Heart.Parts().Of(82);
    ASSERT_FALSE(Pixels.empty());
    // Only 82 is a part with pixels here. The entries 7, 200 and 121 must neither draw nor fail.
    Heart.DrawParts(TIntArray{82, 7, 200, 121}, colStim); // the others are not parts or have no pixels
    const QImage After = Heart.Surface();
    const std::set<int> Own(Pixels.begin(), Pixels.end());
    const QRgb Stim = HeartScreenColor(colStim).rgb();
    int Changed = 0;
    for (int Y = 0; Y < After.height(); ++Y)
        for (int X = 0; X < After.width(); ++X) {
            // The part pixel lists hold row-major offsets into the surface. For example, at width
            // 400 the pixel (5, 2) has offset 2 * 400 + 5 = 805.
            const int Offset = Y * After.width() + X;
            if (Own.count(Offset)) {
                EXPECT_EQ(After.pixel(X, Y), Stim);
            } else if (After.pixel(X, Y) != Before.pixel(X, Y)) {
                ++Changed;
            }
        }
    EXPECT_EQ(Changed, 0);
    // One draw is counted for 82 in colStim, regardless of the extra entries in the list.
    EXPECT_EQ(Heart.DrawCount(82, colStim), 1);
    // Other device types keep the picture; a resize rebuilds the pixel lists for the new size.
    Heart.SetDeviceType(dtMicra);
    EXPECT_EQ(Heart.PictureName(), "STANDARD");
    Heart.resize(200, 150);
    QCoreApplication::processEvents();
    // The scaled map follows the new widget size in device pixels, so a ratio of 2 would give
    // 400x300.
    EXPECT_EQ(Heart.ScaledMap().size(), QSize(200, 150) * Heart.devicePixelRatioF());
    EXPECT_FALSE(Heart.Parts().Of(83).empty());
    // Hidden: nothing is drawn.
    Heart.hide();
    Heart.DrawParts(TIntArray{83}, colSens);
    EXPECT_EQ(Heart.DrawCount(83, colSens), 0);
    // An empty part list draws nothing.
    Heart.show();
    // An empty part list, sent through the notification path, adds no draw. The following message
    // for 83 therefore leaves the count at exactly 1.
    Heart.Update(nkDrawPart, std::make_shared<const TDrawPartMessage>(TIntArray{}, colStim));
    Heart.Update(nkDrawPart, std::make_shared<const TDrawPartMessage>(TIntArray{83}, colSens));
    EXPECT_EQ(Heart.DrawCount(83, colSens), 1);
}

// On the running engine, with a third-degree AV block and the VVI demo executed, the heart must
// light part 83 in the pace colour at least twice within 8 s.
TEST_F(HeartTest, TheDemoPacemakerLightsTheRVPartInThePaceColour) {
    TAnimatedHeart Heart;
    Heart.resize(400, 300);
    Heart.show();
    // Links the heart to the running components before the simulation starts, so that its draw
    // notifications reach this widget. Finalize at the end undoes this.
    Heart.InitializeInterfaceLinks();
    Heart.SetDeviceType(dtStandard);
    StartSimulation();
    Execute("AVBlockIII");
    Execute("VVIDemo");
    const bool Seen = PumpUntil([&] { return Heart.DrawCount(83, colStim) >= 2; }, 8000);
    // Collects every non-zero draw count as " part/colour=count", so a failure shows what was
    // drawn instead.
    std::string Counts;
    for (int P = 82; P <= 126; ++P)
        for (int C = 0; C <= colStimLV; ++C)
            if (Heart.DrawCount(P, THeartColor(C))) Counts += " " + std::to_string(P) + "/" + std::to_string(C) + "=" + std::to_string(Heart.DrawCount(P, THeartColor(C)));
    ASSERT_TRUE(Seen) << "parts/colours drawn:" << Counts;
    // Without an atrial lead's pace in VVI.
    EXPECT_EQ(Heart.DrawCount(82, colStim), 0);
    Heart.Finalize();
}

// Records what would be heard.
class TRecordingSink final : public ISoundSink {
public:
    // Load accepts only the buffers in Loadable. Played points to the test's own vector, so the
    // record outlives the sink once it is moved into the module.
    std::set<TSoundBuffer> Loadable;
    std::vector<TSoundBuffer>* Played;
    explicit TRecordingSink(std::vector<TSoundBuffer>* APlayed) : Played(APlayed) {}
    bool Load(TSoundBuffer ABuffer, const std::string&) override { return Loadable.count(ABuffer) > 0; }
    void Play(TSoundBuffer ABuffer, double) override { Played->push_back(ABuffer); }
};

// A sound plays only when playing is on, its file was loaded, and the first part with its colour
// maps to a buffer. The cases list each combination and the one sound, or the silence, that is
// expected.
TEST(Sounds, PartColourSwitchAndLoadedDecideWhatPlays) {
    // The folder name includes the process id, so parallel runs do not share files. It is removed
    // at the end.
    const fs::path Dir = fs::temp_directory_path() / ("kx-snd-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    // Every sound but RVSense has a file.
    for (int B = 0; B < sbCount; ++B)
        if (B != sbRVSense) std::ofstream(Dir / (std::string(SoundName(TSoundBuffer(B))) + ".wav")) << "RIFF";
    std::vector<TSoundBuffer> Played;
    auto Sink = std::make_unique<TRecordingSink>(&Played);
    // The sink accepts every buffer, so sbRVSense ends up unloaded only because its file is
    // missing.
    for (int B = 0; B < sbCount; ++B)
        Sink->Loadable.insert(TSoundBuffer(B));
    TSoundModule Sounds(nullptr, std::move(Sink));
    // The first folder does not exist, and every file is found in the second one.
    Sounds.LoadSounds({(Dir / "none").string(), Dir.string()});
    EXPECT_FALSE(Sounds.Loaded(sbRVSense));
    EXPECT_TRUE(Sounds.Loaded(sbRVPace));
    // sbCount stands for "nothing must play" in the table.
    const struct {
        int Part;
        THeartColor Color;
        bool On;
        TSoundBuffer Expected; // sbCount: silence
    } Cases[] = {
        {82, colStim, true, sbAPace},   {82, colSens, true, sbASense},   {83, colStim, true, sbRVPace},
        {83, colSens, true, sbCount},   // no file: silence
        {110, colStim, true, sbLVPace}, {110, colSens, true, sbLVSense}, {110, colRef, true, sbCount},
        {82, colOrg, true, sbCount},    {105, colStim, true, sbCount},   {82, colStim, false, sbCount},
        {110, colStimLV, true, sbCount},
    };
    for (const auto& C : Cases) {
        Played.clear();
        Sounds.SetPlaySound(C.On);
        // Each message lists the case's part followed by 83. Only the first part decides, so a
        // case plays at most one sound. For example, {82, colStim} yields sbAPace alone, even
        // though 83 is also listed.
        Sounds.Update(nkDrawPart, std::make_shared<const TDrawPartMessage>(TIntArray{C.Part, 83}, C.Color));
        if (C.Expected == sbCount) {
            EXPECT_TRUE(Played.empty()) << C.Part << " " << C.Color << " " << C.On;
        } else {
            ASSERT_EQ(Played.size(), 1u) << C.Part << " " << C.Color;
            EXPECT_EQ(Played[0], C.Expected);
        }
    }
    Played.clear();
    Sounds.SetPlaySound(true);
    // Phrenic stimulation plays sbHiccup without any message data. The following empty part list
    // has no first part and plays nothing, so exactly one sound results.
    Sounds.Update(nkPhrenicStimulation, nullptr);
    Sounds.Update(nkDrawPart, std::make_shared<const TDrawPartMessage>(TIntArray{}, colStim)); // no first part
    ASSERT_EQ(Played.size(), 1u);
    EXPECT_EQ(Played[0], sbHiccup);
    Sounds.SetPlaySound(false);
    // With playing switched off, phrenic stimulation adds nothing to Played.
    Sounds.Update(nkPhrenicStimulation, nullptr);
    EXPECT_EQ(Played.size(), 1u) << "muted";
    fs::remove_all(Dir);
}

// The build tree's shipped sounds must all load from the default folders. Playing one must not
// fail even with no sound device present.
TEST(Sounds, TheShippedSoundsLoadOnTheSoundDevice) {
    TestApp();
    // The build tree's own sounds, through QSoundEffect (no sound device needed).
    TSoundModule Sounds;
    Sounds.LoadSounds(TSoundModule::DefaultFolders());
    for (int B = 0; B < sbCount; ++B)
        EXPECT_TRUE(Sounds.Loaded(TSoundBuffer(B))) << SoundName(TSoundBuffer(B));
    Sounds.SetPlaySound(true);
    // PlaySound is called after SetPlaySound(true), so the play path itself runs.
    Sounds.PlaySound(sbAPace); // must not fail without a device
    // The sound library's cache deadlocks at exit while its thread still reads a file.
    EXPECT_TRUE(PumpUntil([&] { return !Sounds.Loading(); }, 5000));
}

} // namespace
