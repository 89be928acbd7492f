/*
 * Checks how ParseArguments turns a list of words into TArguments: the defaults, each option in
 * its separate-word and its NAME=VALUE spelling, the recording and export options, the exact error
 * text for each bad input, the inclusive implant bounds and the order of the virtual box's faults.
 * It also checks that UsageText mentions each option, and the wording of the start-up message
 * texts. Every test calls the free functions directly with a fresh vector of strings, so no state
 * passes from one test to the next.
 */
#include "app/Arguments.h"
#include "app/MainRoutine.h"

#include <gtest/gtest.h>

namespace {

// Duration, Seed, LogLevel and DumpECG are optionals that stay empty without their option, the
// flags stay false, and the speed falls back to rsReal.
TEST(ArgumentsTest, DefaultsWithoutOptions) {
    TArguments A = ParseArguments({});
    EXPECT_FALSE(A.Headless);
    EXPECT_FALSE(A.Duration);
    EXPECT_EQ(A.Speed, rsReal);
    EXPECT_FALSE(A.Seed);
    EXPECT_FALSE(A.ReportLag);
    EXPECT_FALSE(A.LogLevel);
    EXPECT_FALSE(A.NoFifo);
    EXPECT_FALSE(A.CreateUserFolder);
}

// Both lists carry the same options, once as separate words and once joined by '=', with a
// Datapath setting at the end or at the start; Datapath is taken without dashes, in either letter
// case and with or without quotes. The seed is the largest 64-bit unsigned value, so the parse has
// to keep the full unsigned range.
TEST(ArgumentsTest, AllOptionsBothSpellings) {
    for (const auto& Args : std::vector<std::vector<std::string>>{
             {"--headless", "--duration", "5000", "--speed", "max", "--seed", "18446744073709551615",
              "--report-lag", "--log-level", "3", "--no-fifo", "Datapath=/x y"},
             {"datapath=\"/tmp\"", "--headless", "--duration=5000", "--speed=max",
              "--seed=18446744073709551615", "--report-lag", "--log-level=3", "--no-fifo"}}) {
        TArguments A = ParseArguments(Args);
        EXPECT_TRUE(A.Headless);
        EXPECT_EQ(A.Duration, 5000);
        EXPECT_EQ(A.Speed, rsMax);
        EXPECT_EQ(A.Seed, 18446744073709551615ull);
        EXPECT_TRUE(A.ReportLag);
        EXPECT_EQ(A.LogLevel, 3);
        EXPECT_TRUE(A.NoFifo);
    }
    EXPECT_EQ(ParseArguments({"--speed", "fast"}).Speed, rsFast);
    EXPECT_EQ(ParseArguments({"--speed", "real"}).Speed, rsReal);
    // Zero is a valid duration; only negative or non-numeric values are refused, as
    // BadInputIsNamed shows.
    EXPECT_EQ(ParseArguments({"--duration", "0"}).Duration, 0);
    EXPECT_TRUE(ParseArguments({"--create-user-folder"}).CreateUserFolder);
    EXPECT_EQ(ParseArguments({"--dump-ecg", "/tmp/a b.csv"}).DumpECG, "/tmp/a b.csv");
    EXPECT_EQ(ParseArguments({"--dump-ecg=x.csv"}).DumpECG, "x.csv");
    EXPECT_FALSE(ParseArguments({}).DumpECG);
    // --dump-ecg needs a non-empty path: a missing next word and an empty value after '=' both
    // throw.
    EXPECT_THROW(ParseArguments({"--dump-ecg"}), EArgumentError);
    EXPECT_THROW(ParseArguments({"--dump-ecg="}), EArgumentError);
}

// --record is taken only together with --headless, and --export only together with --to, in either
// order; each lone option in the Bad list throws, as does an empty value after '='.
TEST(ArgumentsTest, RecordingOptions) {
    EXPECT_EQ(ParseArguments({"--headless", "--record", "a b.rec"}).Record, "a b.rec");
    EXPECT_EQ(ParseArguments({"--rec-info=r.rec"}).RecInfo, "r.rec");
    const TArguments E = ParseArguments({"--to", "r.edf", "--export", "r.rec"});
    EXPECT_EQ(E.Export, "r.rec");
    EXPECT_EQ(E.ExportTo, "r.edf");
    for (const std::vector<std::string>& Bad :
         std::vector<std::vector<std::string>>{{"--record", "r.rec"},
                                               {"--export", "r.rec"},
                                               {"--to", "r.edf"},
                                               {"--rec-info="},
                                               {"--headless", "--record="}})
        EXPECT_THROW(ParseArguments(Bad), EArgumentError) << Bad[0];
}

TEST(ArgumentsTest, BadInputIsNamed) {
    // Each case holds the exact what() text; a list that parses without throwing counts as a
    // failure. The implant value cases carry no --box virtual yet report the value error, so the
    // settings are checked before the box requirement. Ranges are inclusive: 29 and 201 fail,
    // while 30 and 200 pass in ImplantBoundsAreInclusive.
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } Cases[] = {
        {{"--bogus"}, "Unknown argument: \"--bogus\""},
        {{"headless"}, "Unknown argument: \"headless\""},
        {{"Datapat=/x"}, "Unknown argument: \"Datapat=/x\""},
        {{"--duration"}, "--duration needs a value (MS)"},
        {{"--duration", "12x"}, "Invalid value for --duration: \"12x\""},
        {{"--duration", "-1"}, "Invalid value for --duration: \"-1\""},
        {{"--duration", "99999999999999999999"}, "Invalid value for --duration: \"99999999999999999999\""},
        {{"--speed", "Real"}, "Invalid value for --speed: \"Real\" (real, fast or max)"},
        {{"--seed", "-3"}, "Invalid value for --seed: \"-3\""},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--log-level="}, "Invalid value for --log-level: \"\""},
        {{"--implant", "vvi,rate=201"}, "Invalid value for --implant rate: \"201\" (30..200)"},
        {{"--implant", "vvi,rate=29"}, "Invalid value for --implant rate: \"29\" (30..200)"},
        {{"--implant", "ddd,amp=nan"}, "Invalid value for --implant amp: \"nan\" (0.1..10)"},
        {{"--implant", "ddd,width=2.01"}, "Invalid value for --implant width: \"2.01\" (0.05..2)"},
        {{"--implant", "icd,energy=0"}, "Invalid value for --implant energy: \"0\" (0.1..40)"},
        {{"--implant", "icd,zone=119"}, "Invalid value for --implant zone: \"119\" (120..300)"},
        {{"--implant", "icd,zone=301"}, "Invalid value for --implant zone: \"301\" (120..300)"},
        {{"--implant", "pacer"},
         "Invalid value for --implant: \"pacer\" (aai, vvi, ddd, ddi, vdd, crt, icd or crt-d)"},
        {{"--implant", "ddd,speed=3"}, "Invalid value for --implant: \"speed=3\" (unknown key)"},
        {{"--implant", "ddd,rate"}, "Invalid value for --implant rate: \"\" (30..200)"},
        {{"--implant", "crt,lv-vector=tip1-tip1"},
         "Invalid value for --implant lv-vector: \"tip1-tip1\" (CATHODE-ANODE)"},
        {{"--implant", "icd,vf-nid=13/12"}, "Invalid value for --implant vf-nid: \"13/12\" (N/M)"},
        {{"--implant", "vvi,rate=60,amp=2,rate=70"}, "--implant names \"rate\" twice"},
        // The implant sits in the virtual box.
        {{"--implant", "vvi"}, "--implant needs --box virtual: the implant sits in the virtual adapter box"},
        {{"--box", "usb", "--implant", "vvi"},
         "--implant needs --box virtual: the implant sits in the virtual adapter box"},
        {{"--implant", "vvi", "--box", "none"},
         "--implant needs --box virtual: the implant sits in the virtual adapter box"},
        // The virtual box's faults.
        {{"--box", "usb,unplug=5"}, "Faults in --box are the virtual box's: --box virtual,unplug=5"},
        {{"--box", "virtual,unplug"},
         "Invalid value for --box: \"unplug\" (unplug, replug, dropacks, malformed or refuseflips=MS)"},
        {{"--box", "virtual,explode=5"},
         "Invalid value for --box: \"explode=5\" (unplug, replug, dropacks, malformed or refuseflips=MS)"},
        {{"--box", "virtual,unplug=-5"}, "Invalid value for --box unplug: \"-5\""},
        {{"--box", "virtual,unplug=5:2"}, "Invalid value for --box unplug: \"5:2\" (MS only)"},
        {{"--box", "virtual,dropacks=5:0"}, "Invalid value for --box dropacks: \"0\""},
        {{"--box", "virtual,malformed=5:huge"},
         "Invalid value for --box malformed: \"huge\" (shortlen, unknown, eeprom or zerolength)"},
        {{"--box", "virtual,"},
         "Invalid value for --box: \"\" (unplug, replug, dropacks, malformed or refuseflips=MS)"},
    };
    // SCOPED_TRACE prints the expected message beside any failure, which tells the failing case
    // apart inside the loop.
    for (auto& C : Cases) {
        SCOPED_TRACE(C.Message);
        try {
            ParseArguments(C.Args);
            ADD_FAILURE() << "accepted";
        } catch (const EArgumentError& E) {
            EXPECT_STREQ(E.what(), C.Message);
        }
    }
}

// Every implant bound is given at its edge and accepted: rate 200 and 30, amp 10 and 0.1, width
// 0.05, energy 40, zone 300 and 120. The zone key fills VFRate. --box virtual may come before or
// after --implant, in either spelling.
TEST(ArgumentsTest, ImplantBoundsAreInclusive) {
    const TArguments A =
        ParseArguments({"--box", "virtual", "--implant", "icd,rate=200,amp=10,width=0.05,energy=40,zone=300"});
    ASSERT_TRUE(A.Implant);
    EXPECT_EQ(A.Implant->Mode, imICD);
    EXPECT_EQ(A.Implant->Rate, 200);
    EXPECT_EQ(A.Implant->Amplitude, 10.0);
    EXPECT_EQ(A.Implant->Width, 0.05);
    EXPECT_EQ(A.Implant->ShockEnergy, 40.0);
    EXPECT_EQ(A.Implant->VFRate, 300);
    EXPECT_EQ(ParseArguments({"--box=virtual", "--implant", "icd,zone=120"}).Implant->VFRate, 120);
    EXPECT_EQ(ParseArguments({"--implant", "vvi,rate=30,amp=0.1", "--box", "virtual"}).Implant->Rate, 30);
}

// BoxFaults keeps the faults in the order they were written, even with two of one kind. Without
// ':N', dropacks stores Value 0 and malformed stores -1. malformed=8100:eeprom stores
// mkEEpromBlockId, and refuseflips=0:2 puts 0 in At and 2 in Value.
TEST(ArgumentsTest, VirtualBoxFaultsInTheirOrder) {
    const TArguments A = ParseArguments(
        {"--box", "virtual,unplug=2000,replug=4500,dropacks=6000,dropacks=7000:9,malformed=8000,"
                  "malformed=8100:eeprom,refuseflips=0:2"});
    ASSERT_EQ(A.Box, bcVirtual);
    const struct {
        TVirtualBoxFaultKind Kind;
        int Value;
        TKordavexTime At;
    } Expected[] = {{vfUnplug, 0, 2000},    {vfReplug, 0, 4500},      {vfDropAcks, 0, 6000},
                    {vfDropAcks, 9, 7000},  {vfMalformed, -1, 8000},  {vfMalformed, mkEEpromBlockId, 8100},
                    {vfRefuseFlips, 2, 0}};
    ASSERT_EQ(A.BoxFaults.size(), std::size(Expected));
    for (size_t I = 0; I < std::size(Expected); ++I) {
        EXPECT_EQ(A.BoxFaults[I].Kind, Expected[I].Kind) << I;
        EXPECT_EQ(A.BoxFaults[I].Value, Expected[I].Value) << I;
        EXPECT_EQ(A.BoxFaults[I].At, Expected[I].At) << I;
    }
    EXPECT_TRUE(ParseArguments({"--box", "virtual"}).BoxFaults.empty());
}

// Looks up each option in the usage text as it is printed there, including the virtual box's fault
// syntax; "malformed=MS[:" stops before the list of malformed kinds.
TEST(ArgumentsTest, UsageNamesEveryOption) {
    const std::string U = UsageText();
    for (const char* O : {"--headless", "--duration MS", "--speed real|fast|max", "--seed N", "--report-lag",
                          "--log-level N", "--no-fifo", "--create-user-folder", "--help", "Datapath=FOLDER",
                          "unplug=MS", "replug=MS", "dropacks=MS[:N]", "malformed=MS[:", "refuseflips=MS[:N]"})
        EXPECT_NE(U.find(O), std::string::npos) << O;
}

// The texts break lines with \r\n and put the folder on a line of its own.
TEST(MessageTexts, BoxTexts) {
    EXPECT_EQ(AlreadyRunningText(), "Kordavex III is already running");
    EXPECT_EQ(FolderMissingText("/d/KordavexIII"),
              "Kordavex III cannot be started because the folder\r\n/d/KordavexIII\r\n"
              "does not exist.\r\nPlease restart the setup and adjust the User Data "
              "Directory!");
    EXPECT_EQ(FolderNotWritableText("/d/KordavexIII"),
              "Kordavex III cannot be started because the folder\r\n"
              "/d/KordavexIII\r\nis not writable.\r\nPlease restart the "
              "setup and adjust the User Data Directory!");
}

} // namespace
