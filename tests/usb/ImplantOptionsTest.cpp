// The implant's settings as text: what "--implant" and the settings file store.
#include "usb/ImplantOptions.h"

#include <gtest/gtest.h>

#include <sstream>

// Formatting each mode's defaults and parsing that text back must reproduce it. The long text then
// checks that a non-default value of every key survives. It also checks that compound values split
// into fields: lv-vector into cathode and anode, vf-nid into intervals and window, and pol=uni
// into Bipolar false.
TEST(ImplantOptions, FormatThenParseGivesTheSameSettingsForEveryMode) {
    for (TImplantMode M : {imAAI, imVVI, imDDD, imDDI, imVDD, imCRT, imICD, imCRTD}) {
        const std::string Text = FormatImplantSettings(DefaultImplantSettings(M));
        SCOPED_TRACE(Text);
        EXPECT_EQ(FormatImplantSettings(ParseImplantSettings(Text)), Text);
    }
    // Every key changed from its default survives the round trip.
    const std::string Changed =
        "crt-d,rate=70,upper=140,hyst=50,av=170,sav=110,pvarp=300,vblank=40,arp=280,vrp=230,mode-switch=0,"
        "amp=3.5,width=0.5,lv-amp=4,pol=uni,sens-a=0.4,sens-v=0.6,vv=-20,lv-vector=ring3-rvc,lv-lead=bipolar,"
        "lv-only=1,trigger=0,vt=140,vf=200,vt-nid=20,vf-nid=18/24,atp=ramp,atp-pulses=10,atp-seq=3,atp-cl=81,"
        "atp-dec=8,energy=25,energy-max=35,shocks=4,end=10,ps-pause=1500,ps-time=20000";
    const TVirtualImplantSettings S = ParseImplantSettings(Changed);
    EXPECT_EQ(FormatImplantSettings(S), Changed);
    EXPECT_EQ(S.LVCathode, beLVRing3);
    EXPECT_EQ(S.LVAnode, beRVC);
    EXPECT_EQ(S.VFIntervals, 18);
    EXPECT_EQ(S.VFWindow, 24);
    EXPECT_FALSE(S.Bipolar);
}

TEST(ImplantOptions, ModeDefaultsAndLaterKeysWin) {
    EXPECT_EQ(DefaultImplantSettings(imICD).Rate, 40);
    EXPECT_EQ(DefaultImplantSettings(imDDD).Rate, 60);
    EXPECT_DOUBLE_EQ(DefaultImplantSettings(imICD).VentricularSense, 0.3);
    // The later key wins: zone=220 after vf=200 leaves VFRate at 220.
    EXPECT_EQ(ParseImplantSettings("icd,vf=200,zone=220").VFRate, 220);
    // A first shock above the ceiling raises the ceiling.
    EXPECT_EQ(ParseImplantSettings("icd,energy=35,energy-max=20").ShockEnergyMax, 35);
}

// Each text must throw EImplantOptionError naming the offending key. The key is empty where there
// is none to name: empty text, a trailing comma, or "=5".
TEST(ImplantOptions, HostileTextIsRefusedWithTheKey) {
    const struct {
        const char* Text;
        const char* Key;
    } Cases[] = {{"", ""},
                 {"ddd,", ""},
                 {"ddd,=5", ""},
                 {"ddd,rate=60x", "rate"},
                 {"ddd,rate=-1", "rate"},
                 {"icd,vf-nid=0/16", "vf-nid"},
                 {"icd,vf-nid=12", "vf-nid"},
                 {"crt,lv-vector=rvc-tip1", "lv-vector"},
                 {"crt,lv-vector=tip1-", "lv-vector"},
                 {"ddd,amp=inf", "amp"},
                 {"icd,shocks=7", "shocks"},
                 {"ddd,pol=both", "pol"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        try {
            ParseImplantSettings(C.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EImplantOptionError& E) {
            EXPECT_EQ(E.Key(), C.Key);
        }
    }
}

// Every key in the full CRT-D default text must appear in the help as four spaces, the key and
// '='.
TEST(ImplantOptions, HelpListsEveryKey) {
    const std::string Help = ImplantOptionsHelp();
    std::istringstream In(FormatImplantSettings(DefaultImplantSettings(imCRTD)));
    std::string Part;
    std::getline(In, Part, ','); // the mode
    while (std::getline(In, Part, ',')) {
        // A part without '=' keeps the whole part as its key.
        const std::string Key = Part.substr(0, Part.find('='));
        EXPECT_NE(Help.find("    " + Key + "="), std::string::npos) << Key;
    }
}
