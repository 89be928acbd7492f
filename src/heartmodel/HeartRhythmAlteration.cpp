/*
 * Alternating rhythms keep one sub-rhythm at a time and swap it on a random timer driven by the
 * simulation clock. Start makes the first change, and Action, called once per heart loop cycle,
 * makes each later one once the clock is past FNextChangeTime. Each subclass's ChangeRhythm reads
 * the running type, ends that sub-rhythm so its Stop undoes its settings, builds the next one with
 * no owner, starts it through Init and sets the next change time.
 */
#include "HeartRhythmAlteration.h"

#include "HeartRhythmTachy.h"
#include "core/Factory.h"
#include "core/Random.h"

namespace HeartRhythms {

TAlterationRhythm::~TAlterationRhythm() = default;

void TAlterationRhythm::TakeLinks() {
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    TRhythm::TakeLinks();
}

void TAlterationRhythm::DropLinks() {
    TRhythm::DropLinks();
    FSimState.reset();
}

int TAlterationRhythm::GetRhythmType() const {
    return FCurrentRhythm ? FCurrentRhythm->GetRhythmType() : CNoRhythmType;
}

void TAlterationRhythm::Action() {
    // Without the simulation-state link no later change is ever made, and because the comparison
    // is strict a change time equal to the clock waits one more cycle.
    if (FSimState && Now() > FNextChangeTime) ChangeRhythm();
}

void TAlterationRhythm::ChangeRhythm() {
    ScheduleNextChange();
}

void TAlterationRhythm::ScheduleNextChange() {
    // A draw of 5, for example, puts the next change 8000 ms after now.
    FNextChangeTime = Now() + 3000 + 1000 * KordavexRandom().NextInt(18);
}

void TAlterationRhythm::EndCurrentRhythm() {
    if (!FCurrentRhythm) return;
    FCurrentRhythm->Done();
    FCurrentRhythm.reset();
}

void TAlterationRhythm::StartRhythm(std::unique_ptr<TRhythm> ARhythm) {
    FCurrentRhythm = std::move(ARhythm);
    FCurrentRhythm->Init();
}

void TAtrialBradyTachySyndrom::ChangeRhythm() {
    const int Current = FCurrentRhythm ? FCurrentRhythm->GetRhythmType() : CNoRhythmType;
    static constexpr int Kinds[4] = {hrSinus, hrSinusBrady, hrSinusArrest, hrAtrialTachy};
    int Next;
    // Redraws until the kind differs from the running one; on the first change Current is
    // CNoRhythmType, so any draw is accepted.
    do {
        Next = Kinds[KordavexRandom().NextInt(4)];
    } while (Next == Current);
    EndCurrentRhythm();
    std::unique_ptr<TRhythm> R;
    switch (Next) {
    case hrSinus:
        R = std::make_unique<TSinusRhythm>(nullptr);
        break;
    case hrSinusBrady:
        R = std::make_unique<TSinusBrady>(nullptr);
        break;
    case hrSinusArrest:
        R = std::make_unique<TSinusArrest>(nullptr);
        break;
    default:
        R = std::make_unique<TAtrialTachy>(nullptr, 160);
        break;
    }
    // Sets its own next change time below rather than calling the base ChangeRhythm.
    StartRhythm(std::move(R));
    // A sinus arrest is kept short: 2 to 9 s.
    if (Next == hrSinusArrest)
        FNextChangeTime = Now() + 2000 + 1000 * KordavexRandom().NextInt(8);
    else
        FNextChangeTime = Now() + 3000 + 1000 * KordavexRandom().NextInt(18);
}

void TParoxysmalAtrialTachycardia::ChangeRhythm() {
    const int Ended = FCurrentRhythm ? FCurrentRhythm->GetRhythmType() : CNoRhythmType;
    EndCurrentRhythm();
    // Having no sub-rhythm yet counts like sinus rhythm, so the alternation opens with the
    // tachycardia.
    if (Ended == CNoRhythmType || Ended == hrSinus)
        StartRhythm(std::make_unique<TAtrialTachy>(nullptr, 180));
    else
        StartRhythm(std::make_unique<TSinusRhythm>(nullptr));
    TAlterationRhythm::ChangeRhythm();
}

void TCombinedAFibAFlut::ChangeRhythm() {
    const int Ended = FCurrentRhythm ? FCurrentRhythm->GetRhythmType() : CNoRhythmType;
    EndCurrentRhythm();
    // Anything but flutter, including having no sub-rhythm on the first change, leads to 2:1
    // flutter.
    if (Ended == hrAtrialFlutter)
        StartRhythm(std::make_unique<TAtrialFibrillation>(nullptr));
    else
        StartRhythm(std::make_unique<TAtrialFlutter>(nullptr, afr2_1));
    TAlterationRhythm::ChangeRhythm();
}

} // namespace HeartRhythms
