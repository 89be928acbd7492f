// Device messages derived from the box's packets: pace-pulse poles, voltages and current, shock
// values, texts, temperature; the packet checks on hostile input.
#include "usb/BoxPackets.h"
#include "usb/CypressDeviceWrapper.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each electrode E owns two bits of the vector, starting at bit 2*E, and field value 1 marks a
// cathode; for example, Neg(2) is 1 << 4 = 16.
TVectorBitField Neg(int E) {
    return TVectorBitField(1) << (2 * E);
}
// Field value 2 marks a positive pole, so Pos(2) is 2 << 4 = 32; value 3, as a row below expects,
// marks neither.
TVectorBitField Pos(int E) {
    return TVectorBitField(2) << (2 * E);
}

// One table row: the vector and the two averaged voltages go in. The expected poles come out, with
// -1 for no second cathode and the can when no positive pole is set, along with both voltages.
struct TPaceCase {
    const char* Name;
    TVectorBitField Vector;
    float AvgOrigin, AvgDestination;
    int Neg1, Neg2, Positive;
    double Voltage, VoltageAVG;
};

} // namespace

TEST(PacePulse, PolesAndVoltagesFromTheVector) {
    // Voltages measured at electrode n are n + 1 volts, negative where a cathode sits.
    CMD_GCSTH_PACE_PARAM32 P{};
    for (int E = 0; E < KX_VECTOR_ELECTRODES; ++E)
        P.Voltage[E] = float(E + 1);
    P.Duration = 0.0004f;
    // The expected voltage is the positive pole's measured voltage minus the cathode's (RV tip to
    // RV ring gives -5 + 6); with the can as positive pole only the negated cathode voltage
    // remains. The averaged voltage is destination minus origin in the RV ring and last-positive
    // rows (1.5 - -1 = 2.5, 0.25 - 0), and the plain voltage in the others.
    const TPaceCase Cases[] = {
        {"RV tip, no positive pole: the can", Neg(beRVTip), 0, 0, beRVTip, -1, beCAN, -5, -5},
        {"RV tip to RV ring", Neg(beRVTip) | Pos(beRVRing), -1.0f, 1.5f, beRVTip, -1, beRVRing, -5 + 6, 2.5},
        {"two cathodes, the first counts", Neg(beATip) | Neg(beLVTip1) | Pos(beRVRing), 0, 0, beATip,
         beLVTip1, beRVRing, -3 + 6, -3 + 6},
        {"positive on the can explicitly is no field", Neg(beLVRing2), 0.5f, 0.5f, beLVRing2, -1, beCAN, -8,
         -8},
        {"last positive wins", Neg(beATip) | Pos(beARing) | Pos(beRVRing), 0, 0.25f, beATip, -1, beRVRing,
         -3 + 6, 0.25},
        {"no poles at all", 0, 0, 0, -1, -1, beCAN, 0, 0},
        {"field value 3 marks nothing", TVectorBitField(3) << (2 * beSVC) | Neg(beRVC), 0, 0, beRVC, -1,
         beCAN, -1, -1},
    };
    // The same P serves every row; only the vector and the averages change, so the duration and
    // the electrode voltages stay fixed.
    for (const auto& C : Cases) {
        P.Vector = C.Vector;
        P.VoltageAVGOrigin = C.AvgOrigin;
        P.VoltageAVGDestination = C.AvgDestination;
        // Package number and both creation times pass through unchanged; without an impedance
        // function no current is available and Current() reads 0.
        TPacePulseMessage M(77, P, 123, 456);
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(M.NegativeOrigin1(), C.Neg1);
        EXPECT_EQ(M.NegativeOrigin2(), C.Neg2);
        EXPECT_EQ(M.PositiveDestination(), C.Positive);
        EXPECT_DOUBLE_EQ(M.Voltage(), C.Voltage);
        EXPECT_DOUBLE_EQ(M.VoltageAVG(), C.VoltageAVG);
        // The duration of 0.0004 is expected back as 0.4, scaled by 1000.
        EXPECT_NEAR(M.PulseWidth(), 0.4, 1e-6);
        EXPECT_EQ(M.Vector(), C.Vector);
        EXPECT_EQ(M.PackageNo(), 77u);
        EXPECT_EQ(M.CreationTime(), 123);
        EXPECT_EQ(M.KordavexCreationTime(), 456);
        EXPECT_FALSE(M.CurrentAvailable());
        EXPECT_EQ(M.Current(), 0);
    }
}

TEST(PacePulse, TemporaryCurrentThroughTheStrandImpedances) {
    CMD_GCSTH_PACE_PARAM32 P{};
    P.Vector = Neg(beATip) | Pos(beARing);
    P.VoltageAVGOrigin = -0.25f;
    P.VoltageAVGDestination = 0.30f; // 0.55 V averaged
    auto Strand = [](int E) { return E == beATip ? 300.0 : E == beARing ? 200.0 : 0.0; };
    // The function gives 300 for A tip, 200 for A ring and 0 for every other electrode.
    TPacePulseMessage M(1, P, 0, 0, Strand);
    ASSERT_TRUE(M.CurrentAvailable());
    EXPECT_DOUBLE_EQ(M.Current(), 1.0) << "1.188 mA rounds to a multiple of 0.5 mA";
    // No impedance on either pole: no current.
    P.Vector = Neg(beLVTip1);
    // LV tip 1 against the can: the function yields 0 for both poles, so no current is offered.
    TPacePulseMessage None(1, P, 0, 0, Strand);
    EXPECT_FALSE(None.CurrentAvailable());

    // The pairs imply steps of 0.1 below 1, 0.5 up to about 5 and 1 above, with exact halves going
    // to the even step: 1.25 to 1.0, 1.75 to 2.0, 5.5 to 6.0, 6.5 to 6.0.
    struct {
        double In, Out;
    } Rounding[] = {{0.04, 0.0}, {0.16, 0.2}, {0.94, 0.9}, {1.25, 1.0}, {1.75, 2.0},
                    {4.74, 4.5}, {5.5, 6.0},  {6.5, 6.0},  {12.4, 12.0}};
    for (auto R : Rounding)
        EXPECT_NEAR(TPacePulseMessage::RoundCurrent(R.In), R.Out, 1e-9) << R.In;

    // A pulse width set afterwards replaces the derived one as given.
    M.SetPulseWidth(1.5);
    EXPECT_DOUBLE_EQ(M.PulseWidth(), 1.5);
}

// Type 2 with no second duration reads as monophasic. The total is the magnitude of the first RV
// voltage, the tilt is 1 - 350/700 = 0.5, the polarity is that voltage's sign, and the energy is
// the constructor's 30.
TEST(ShockMessage, DerivedValuesByShockType) {
    CMD_GCSTH_SHOCK_PARAM32 S{};
    S.Duration1 = 0.008f;
    S.Voltage1_RV = -700;
    S.Voltage2_RV = -350;
    S.ShockType = 2;
    TShockMessage Mono(5, S, 30, 1, 2);
    EXPECT_EQ(Mono.DefiWaveType(), dwMonophasic);
    EXPECT_FLOAT_EQ(Mono.TotalVoltage(), 700);
    EXPECT_FLOAT_EQ(Mono.Tilt(), 0.5f);
    EXPECT_EQ(Mono.ShockPolarity(), '-');
    EXPECT_EQ(Mono.Impedance(), 79);
    EXPECT_FLOAT_EQ(Mono.TotalEnergy(), 30);

    // A second duration makes the wave biphasic. For type 1 the total is RV minus SVC, 500 -
    // (-100) = 600, and the tilt uses the second phase likewise: 1 - (200 + 100)/600 = 0.5.
    S.Duration2 = 0.004f;
    S.ShockType = 1;
    S.Voltage1_RV = 500;
    S.Voltage1_SVC = -100;
    S.Voltage2_RV = 200;
    S.Voltage2_SVC = -100;
    TShockMessage RvSvc(5, S, 0, 1, 2);
    EXPECT_EQ(RvSvc.DefiWaveType(), dwBiphasic);
    EXPECT_FLOAT_EQ(RvSvc.TotalVoltage(), 600);
    EXPECT_FLOAT_EQ(RvSvc.Tilt(), 0.5f);
    EXPECT_EQ(RvSvc.ShockPolarity(), '+');
    EXPECT_EQ(RvSvc.Impedance(), 50);

    // Each type expects a fixed impedance; the total is the RV voltage alone (500) for types 3 and
    // 6, and 0 for types 4 and 0.
    const struct {
        int Type, Impedance;
        float Total;
    } Types[] = {{3, 40, 500}, {6, 71, 500}, {4, 80, 0}, {0, 80, 0}};
    for (auto T : Types) {
        S.ShockType = T.Type;
        TShockMessage M(0, S, 0, 0, 0);
        EXPECT_EQ(M.Impedance(), T.Impedance) << T.Type;
        EXPECT_FLOAT_EQ(M.TotalVoltage(), T.Total) << T.Type;
    }
    S.Voltage1_RV = 0;
    S.ShockType = 2;
    EXPECT_FLOAT_EQ(TShockMessage(0, S, 0, 0, 0).Tilt(), 0) << "no division by a zero voltage";
}

TEST(DeviceMessageTexts, RevisionsTemperatureAndNames) {
    // The top hex digit, a point, then the lower three hex digits in lower case.
    EXPECT_EQ(RevisionText(0x1002), "1.002");
    EXPECT_EQ(RevisionText(0x2ABC), "2.abc");
    // Digit texts get a point before their last three digits; short or non-digit texts such as 0
    // and B3 stay as given.
    EXPECT_EQ(EEpromRevisionText("1002"), "1.002");
    EXPECT_EQ(EEpromRevisionText("0"), "0");
    EXPECT_EQ(EEpromRevisionText("B3"), "B3");
    // Too long to be a revision number: kept as text, never computed (twenty nines overflowed).
    EXPECT_EQ(EEpromRevisionText("99999999999999999999"), "99999999999999999999");
    EXPECT_EQ(EEpromRevisionText("999999999"), "999999.999");
    // 310.15 K is 37 °C and 98.6 °F.
    TTemperatureMessage T(0, 310.15f);
    EXPECT_NEAR(T.AsCelsius(), 37.0, 1e-4);
    EXPECT_NEAR(T.AsFahrenheit(), 98.6, 1e-3);
    // Unknown command and acknowledgement codes, and pigtails out of range, get a name that says
    // so instead of being refused; 127 has a name of its own.
    EXPECT_EQ(CommandName(0x85), "KXCMD_STH_ACK");
    EXPECT_EQ(CommandName(127), "Transfer error");
    EXPECT_EQ(CommandName(0), "Command 0 unknown");
    EXPECT_EQ(AckCodeName(3), "KX_INVALID_PARAM");
    EXPECT_EQ(AckCodeName(9), "AckCode 9 unknown");
    EXPECT_EQ(ElectrodeName(beCAN), "CAN");
    EXPECT_EQ(PigtailName(4), "EV ICD");
    EXPECT_EQ(PigtailName(200), "Error");
    EXPECT_EQ(ShockTypeText(3), "RV to CAN||SVC");
    // Box error codes and the system codes the table knows get their names; any other number comes
    // back as its decimal text.
    EXPECT_EQ(USBErrorText(KDVX_ERROR_OVERRUN), "KDVX_ERROR_OVERRUN");
    EXPECT_EQ(USBErrorText(995), "ERROR_OPERATION_ABORTED");
    EXPECT_EQ(USBErrorText(123456), "123456");
}

TEST(BoxPacketChecks, HostileInputIsRefusedWithAReason) {
    uint8_t Buf[KX_STH_PACKET_SIZE] = {};
    // Writes the code to byte 0, the full packet size to byte 1 and the length to byte 3; an empty
    // reason means the packet is accepted.
    auto Set = [&](uint8_t ACode, uint8_t ALen) {
        std::memset(Buf, 0, sizeof Buf);
        Buf[0] = ACode;
        Buf[1] = KX_STH_PACKET_SIZE;
        Buf[3] = ALen;
    };
    // A 4-byte transfer and a null buffer are both refused.
    EXPECT_NE(CheckBoxPacket(Buf, 4), "");
    EXPECT_NE(CheckBoxPacket(nullptr, 64), "");
    // An acknowledgement is accepted with length 20 only: 19 and 200 are refused, and so is 20
    // when the transfer holds just 16 bytes.
    Set(KXCMD_STH_ACK, 20);
    EXPECT_EQ(CheckBoxPacket(Buf, sizeof Buf), "");
    EXPECT_NE(CheckBoxPacket(Buf, 16), "") << "Len beyond the transfer";
    Set(KXCMD_STH_ACK, 19);
    EXPECT_NE(CheckBoxPacket(Buf, sizeof Buf), "");
    Set(KXCMD_STH_ACK, 200);
    EXPECT_NE(CheckBoxPacket(Buf, sizeof Buf), "");
    Set(KXCMD_HTS_WAVE, 8);
    EXPECT_EQ(CheckBoxPacket(Buf, sizeof Buf), "KXCMD_HTS_WAVE")
        << "host-to-box codes never come from the box";
    Set(KXCMD_STH_WHO_AM_I, 24);
    EXPECT_EQ(CheckBoxPacket(Buf, sizeof Buf), "") << "the short who-am-I form";
    // The EEPROM block number sits at byte 8: block 10 passes, block 11 is refused with its number
    // in the reason.
    Set(KXCMD_STH_READ_DHF_EEPROM, 64);
    Buf[8] = 10;
    EXPECT_EQ(CheckBoxPacket(Buf, sizeof Buf), "");
    Buf[8] = 11;
    EXPECT_EQ(CheckBoxPacket(Buf, sizeof Buf), "EEPROM block 11 out of range");

    // The short who-am-I reads boot-loader versions 0.
    Set(KXCMD_STH_WHO_AM_I, 24);
    // Six 32-bit values from byte 8; the fourth is expected back as FWVersion1.
    const int32_t Who[6] = {1, 1, 5, 6, 7, 8};
    std::memcpy(Buf + 8, Who, sizeof Who);
    TBoxPacketDecoder D;
    // The decoded result's message must be a who-am-I message.
    auto M = std::dynamic_pointer_cast<const IWhoAmIMessage>(D.Decode(Buf, sizeof Buf, 0, 0).Message);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->FWVersion1(), 6);
    EXPECT_EQ(M->BLVersion0(), 0);
    EXPECT_EQ(M->BLVersion1(), 0);
}
