#pragma once
// The ECG window's read-outs and picture files: time and cursor texts, the free picture name in
// a folder, and the picture with its caption strip.
#include "interfaces/Types.h"

#include <QImage>
#include <QString>

#include <string>

// "%d.%2.2d s" below a minute, "%d:%2.2d.%2.2d min" below an hour, else "%d:%2.2d:%2.2d h".
std::string ECGTimeText(TKordavexTime AMs);

// Interval and rate between the two cursors: both empty unless both cursors are shown; the rate
// is empty when the interval is 0 or the rate would exceed 600 per minute.
struct TCursorReadout {
    std::string Interval; // "%6.3f s"
    std::string Rate;     // "%3.0f bpm"
};
TCursorReadout ECGCursorReadout(bool ABothVisible, TKordavexTime ALeft, TKordavexTime ARight);

// The first "ecg_NNN.jpg" (000..999) not in AFolder; after that a time-stamped name
// ("ecg_yyyyMMdd_hhmmss_zzz.jpg") so the search always ends.
std::string FirstFreePictureName(const std::string& AFolder);

// The chart picture with a white strip of KECGCaptionStrip pixels below carrying ACaption in
// 8-point black text at (10, picture height + 7).
inline constexpr int KECGCaptionStrip = 25;
QImage ECGPictureWithCaption(const QImage& AChart, const QString& ACaption);

// "Kordavex III   <date time>   Leads: <leads>   Sweep speed: <speed>".
QString ECGPictureCaption(const QString& ADateTime, const std::string& ALeads, const std::string& ASpeed);

// Writes the picture as JPEG or PNG by the file's extension (JPEG when it has neither); false
// with the reason when the file could not be written.
bool WriteECGPicture(const QImage& AImage, const QString& AFileName, QString& AError);
