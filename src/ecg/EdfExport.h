#pragma once
// Export of a recording to EDF+ (European Data Format), written with EDFlib: the 19 channels
// at 1000 Hz in mV, labelled from the channel table, one data record per second; paces and
// breaks in the simulated time as annotations. Other biosignal tools open the result.
#include "RecordReader.h"

#include <cstdint>
#include <string>
#include <vector>

struct TEdfExportResult {
    int64_t Samples = 0;     // per signal, the padding of the last second included
    int64_t Annotations = 0; // written
    int64_t AnnotationsDropped = 0;
    int64_t InvalidValues = 0; // not-a-number or infinite samples, written as 0
    std::vector<std::string> Warnings;
};

// Raises EKordavexError when the recording is empty or the EDF file cannot be written.
TEdfExportResult ExportRecordingToEdf(const TRecordFileReader& AReader, const std::string& AEdfFile);

// The annotation of a pace on electrode event AEventNumber (1..10): "Pace RV software".
std::string PaceAnnotationText(int AEventNumber, TPaceOriginType AOrigin, bool ABipolar);
// The symmetric physical range (mV) for a channel whose largest magnitude is AMaxAbs: two
// significant digits rounded up, so the 8 characters of the EDF header hold it exactly.
double EdfPhysicalLimit(double AMaxAbs);
