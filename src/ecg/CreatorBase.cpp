/*
 * Gives a calculated pattern's value at an absolute time. Outside its beat the value is zero.
 * Inside the beat it comes either from a stored record resampled to the beat length or from the
 * analytic shape.
 */
#include "CreatorBase.h"

#include <cmath>

double TECGCalculatedPatternCreator::ECGValue(TKordavexTime ATime) {
    TKordavexTime D = ATime - FStartTime;
    // The window runs from FStartTime to FStartTime plus FBeat2Beat, both ends included.
    if (D < 0 || ATime > GetStopTime()) return 0;
    return GetShapeValue(D);
}

double TECGCalculatedPatternCreator::GetShapeValue(TKordavexTime AD) {
    return FECGPattern ? GetStoredValue(AD) : GetAnalyticValue(AD);
}

double TECGCalculatedPatternCreator::Resample(double AD, double ALength,
                                              const TECGStoredPatternNew& ARecord) {
    int Count = ARecord.Count;
    if (Count <= 0 || ALength <= 0) return 0;
    // Example: Count 10, length 200 and d 45 give X 2.25, so samples 2 and 3 are mixed a quarter
    // of the way. d 190 gives 9.5, where H 10 is past the end, so sample 9 is returned.
    double X = AD * Count / ALength;
    double Lo = std::floor(X), Hi = std::ceil(X);
    if (Lo < 0) return ARecord.Values[0];
    auto L = static_cast<long long>(Lo), H = static_cast<long long>(Hi);
    if (L > Count - 1) return ARecord.Values[static_cast<size_t>(Count - 1)];
    if (L == H || H > Count - 1) return ARecord.Values[static_cast<size_t>(L)];
    double A = ARecord.Values[static_cast<size_t>(L)], B = ARecord.Values[static_cast<size_t>(H)];
    return A + (B - A) * (X - Lo);
}
