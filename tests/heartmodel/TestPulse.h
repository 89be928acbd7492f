/*
 * Stands in for a pace pulse message with fixed values: the constructor stores cathode, optional
 * second cathode, anode, voltage, width, time and current, and each getter returns what was
 * stored. Three answers are derived rather than stored: the model time is the creation time
 * divided by 1000, current counts as available only when it is positive, and the average voltage
 * is the voltage itself. Package number and vector are always 0, and setting the pulse width
 * changes nothing.
 */
#pragma once
#include "interfaces/DeviceMessages.h"

// A pulse as the box reports it.
class TTestPulse final : public IPacePulseMessage {
public:
    TTestPulse(int ACathode, int AAnode, double AVoltage, double AWidth, int64_t ATime, int ACathode2 = -1,
               double ACurrent = 0)
        : FCathode(ACathode), FCathode2(ACathode2), FAnode(AAnode), FVoltage(AVoltage), FWidth(AWidth),
          FTime(ATime), FCurrent(ACurrent) {}
    uint32_t PackageNo() const override { return 0; }
    int64_t CreationTime() const override { return FTime; }
    // Integer division truncates, so a creation time of 2999 gives 2, not 3.
    TKordavexTime KordavexCreationTime() const override { return FTime / 1000; }
    int NegativeOrigin1() const override { return FCathode; }
    // -1 unless a second cathode was passed to the constructor.
    int NegativeOrigin2() const override { return FCathode2; }
    int PositiveDestination() const override { return FAnode; }
    double PulseWidth() const override { return FWidth; }
    TVectorBitField Vector() const override { return 0; }
    double Voltage() const override { return FVoltage; }
    void SetPulseWidth(double) const override {}
    double Current() const override { return FCurrent; }
    // The default current of 0, or any negative value, reads as no current available.
    bool CurrentAvailable() const override { return FCurrent > 0; }
    double VoltageAVG() const override { return FVoltage; }

private:
    int FCathode, FCathode2, FAnode;
    double FVoltage, FWidth;
    int64_t FTime;
    double FCurrent;
};
