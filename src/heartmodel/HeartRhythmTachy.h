/*
 * Declares the rhythms that may run in the dual tachycardia mode, each a final class below
 * TDualTachyRhythm, whose only addition to TRhythm is answering IsDualTachy with true. Each
 * subclass supplies a long and a short description, its rhythm type constant and its own Start and
 * Stop. Some also override DefaultRate or the AfterStart hook, while the others keep what TRhythm
 * gives. Atrial flutter, torsade de pointes and ventricular fibrillation take a second constructor
 * argument, which is kept unchanged for the object's life and read through a getter.
 */
#pragma once
// The tachycardias that may run in dual mode: an atrial one in the atrial slot beside a
// ventricular one in the ventricular slot.
#include "HeartRhythmBase.h"

namespace HeartRhythms {

// Inherits all of TRhythm's constructors unchanged, so subclasses without extra state construct
// exactly as TRhythm does. None of them overrides IsDualTachy again, so every class below answers
// true.
class TDualTachyRhythm : public TRhythm {
public:
    using TRhythm::TRhythm;
    bool IsDualTachy() const override { return true; }
};

class TSinusTachy final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "Sinus Tachy"; }
    std::string_view GetShortDescription() const override { return "ST"; }
    int GetRhythmType() const override { return hrSinusTachy; }
    void Start() override;
    void Stop() override;

protected:
    int DefaultRate() const override { return 120; }
    // The only rhythm in this header that overrides EndsExercise, answering false.
    bool EndsExercise() const override { return false; }
};

// Retrograde conduction is on for the rhythm's duration and put back as it was.
class TAVNRT final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "AVNRT"; }
    std::string_view GetShortDescription() const override { return "AVNRT"; }
    int GetRhythmType() const override { return hrAVNodeReentryTachy; }
    void Start() override;
    void Stop() override;

protected:
    // AVNRT and atrial tachycardia share the default of 180, while both ventricular tachycardias
    // below use 165.
    int DefaultRate() const override { return 180; }
    void AfterStart() override;

private:
    // Starts false. Per the class comment, it holds the retrograde conduction setting that is put
    // back when the rhythm stops.
    bool FRetrogradeConduction = false;
};

// Only a sub-rhythm of the brady-tachy syndrome and the paroxysmal atrial tachycardia.
class TAtrialTachy final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "Atrial Tachy"; }
    std::string_view GetShortDescription() const override { return "AT"; }
    int GetRhythmType() const override { return hrAtrialTachy; }
    void Start() override;
    void Stop() override;

protected:
    int DefaultRate() const override { return 180; }
    void AfterStart() override;
};

class TAtrialFlutter final : public TDualTachyRhythm {
public:
    // The ratio is fixed here: no member changes FRatio afterwards, and GetRatio only returns it.
    TAtrialFlutter(THeartRhythm* AOwner, TAtrialFlutterRatio ARatio)
        : TDualTachyRhythm(AOwner), FRatio(ARatio) {}
    std::string_view GetDescription() const override { return "A Flutter"; }
    std::string_view GetShortDescription() const override { return "AFl"; }
    int GetRhythmType() const override { return hrAtrialFlutter; }
    void Start() override;
    void Stop() override;
    TAtrialFlutterRatio GetRatio() const { return FRatio; }
    // The block rate that conducts every second, third or fourth flutter wave of ARate.
    static int BlockRateFor(double AFlutterRate, TAtrialFlutterRatio ARatio);

protected:
    // Atrial flutter and fibrillation keep TRhythm's DefaultRate and override only the AfterStart
    // hook.
    void AfterStart() override;

private:
    TAtrialFlutterRatio FRatio;
    int FOldBlockRate = 0;
};

class TAtrialFibrillation final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "A Fib"; }
    std::string_view GetShortDescription() const override { return "AFib"; }
    int GetRhythmType() const override { return hrAtrialFibrillation; }
    void Start() override;
    void Stop() override;

protected:
    void AfterStart() override;

private:
    int FOldBlockRate = 0;
};

class TLVTachy final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "LeftV Tachy"; }
    std::string_view GetShortDescription() const override { return "LVT"; }
    int GetRhythmType() const override { return hrLVTachy; }
    void Start() override;
    void Stop() override;

protected:
    int DefaultRate() const override { return 165; }
};

class TRVTachy final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "RightV Tachy"; }
    std::string_view GetShortDescription() const override { return "RVT"; }
    int GetRhythmType() const override { return hrRVTachy; }
    void Start() override;
    void Stop() override;

protected:
    int DefaultRate() const override { return 165; }
};

// Polymorphous VT, ventricular flutter, torsade and ventricular fibrillation add no DefaultRate or
// AfterStart of their own, keeping TRhythm's.
class TPolymorphousVT final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "PolyV Tachy"; }
    std::string_view GetShortDescription() const override { return "PVT"; }
    int GetRhythmType() const override { return hrPolymorphousVT; }
    void Start() override;
    void Stop() override;
};

class TTorsadeDePointes final : public TDualTachyRhythm {
public:
    // Like the flutter ratio, the torsade type is set only here and read through GetType.
    TTorsadeDePointes(THeartRhythm* AOwner, TTorsadesDePointesType AType)
        : TDualTachyRhythm(AOwner), FType(AType) {}
    std::string_view GetDescription() const override { return "Tors Point"; }
    std::string_view GetShortDescription() const override { return "TdP"; }
    int GetRhythmType() const override { return hrTorsadeDePointes; }
    void Start() override;
    void Stop() override;
    TTorsadesDePointesType GetType() const { return FType; }

private:
    TTorsadesDePointesType FType;
};

class TVentricularFlutter final : public TDualTachyRhythm {
public:
    using TDualTachyRhythm::TDualTachyRhythm;
    std::string_view GetDescription() const override { return "V Flutter"; }
    std::string_view GetShortDescription() const override { return "VFl"; }
    int GetRhythmType() const override { return hrVentricularFlutter; }
    void Start() override;
    void Stop() override;
};

class TVentricularFibrillation final : public TDualTachyRhythm {
public:
    // The fibrillation type is set only here, as with torsade.
    TVentricularFibrillation(THeartRhythm* AOwner, TVentricularFibrillationType AType)
        : TDualTachyRhythm(AOwner), FType(AType) {}
    std::string_view GetDescription() const override { return "V Fib"; }
    std::string_view GetShortDescription() const override { return "VFib"; }
    int GetRhythmType() const override { return hrVentricularFibrillation; }
    void Start() override;
    void Stop() override;
    TVentricularFibrillationType GetType() const { return FType; }

private:
    TVentricularFibrillationType FType;
};

} // namespace HeartRhythms
