#pragma once
// Reads a ".rec" file: the header (mended as RecordFormat.h describes) and the records in file
// order. Outside input: every fault is an EKordavexError with a message for the user.
#include "RecordFormat.h"

#include <functional>
#include <string>
#include <vector>

class TRecordFileReader {
public:
    // Raises EKordavexError when the file cannot be read or is not a recording.
    explicit TRecordFileReader(const std::string& AFileName);
    ~TRecordFileReader();
    TRecordFileReader(const TRecordFileReader&) = delete;
    TRecordFileReader& operator=(const TRecordFileReader&) = delete;

    const TRecordFileInfo& Info() const { return FInfo; }
    const std::string& FileName() const { return FFileName; }
    // Up to ACount records from record AFirst into AOut (replaced); returns how many.
    size_t Read(int64_t AFirst, size_t ACount, std::vector<TECGNewValues>& AOut) const;
    // Every record in file order, read in blocks.
    void ForEach(const std::function<void(const TECGNewValues&)>& AFunc) const;
    // The annotations after the records (none when the file has no whole section).
    std::vector<TRecordAnnotation> Annotations() const;

private:
    std::string FFileName;
    int FHandle = -1;
    TRecordFileInfo FInfo;
};
