/*
 * Turns cursor times into read-out texts and makes the saved ECG picture. The chart image gets a
 * caption strip from ECGPictureWithCaption and ECGPictureCaption, WriteECGPicture stores it, and
 * FirstFreePictureName proposes the file name. The functions share no state and can be called in
 * any order.
 */
#include "ECGReadouts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <filesystem>

std::string ECGTimeText(TKordavexTime AMs) {
    // Negative times show as zero.
    if (AMs < 0) AMs = 0;
    const int64_t Hundredths = AMs / 10 % 100;
    const int64_t Seconds = AMs / 1000;
    char Buf[64];
    // Each range keeps different units; for example, 75430 ms gives "1:15.43 min" and 3723000 ms
    // gives "1:02:03 h", where the hundredths are dropped.
    if (Seconds < 60)
        std::snprintf(Buf, sizeof Buf, "%d.%2.2d s", int(Seconds), int(Hundredths));
    else if (Seconds < 3600)
        std::snprintf(Buf, sizeof Buf, "%d:%2.2d.%2.2d min", int(Seconds / 60), int(Seconds % 60),
                      int(Hundredths));
    else
        std::snprintf(Buf, sizeof Buf, "%d:%2.2d:%2.2d h", int(Seconds / 3600), int(Seconds / 60 % 60),
                      int(Seconds % 60));
    return Buf;
}

TCursorReadout ECGCursorReadout(bool ABothVisible, TKordavexTime ALeft, TKordavexTime ARight) {
    TCursorReadout R;
    if (!ABothVisible) return R;
    // The cursors may be in either order, so the interval is taken as a distance.
    const double Interval = double(ARight > ALeft ? ARight - ALeft : ALeft - ARight) / 1000.0;
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%6.3f %s", Interval, "s");
    R.Interval = Buf;
    // A zero interval still shows "0.000 s", but it has no rate.
    if (Interval > 0) {
        const double Rate = 60.0 / Interval;
        // The limit of 600 per minute means intervals under 0.1 s give no rate. For example, 800
        // ms gives " 75 bpm", while 50 ms would give 1200 and shows nothing.
        if (Rate <= 600) {
            std::snprintf(Buf, sizeof Buf, "%3.0f %s", Rate, "bpm");
            R.Rate = Buf;
        }
    }
    return R;
}

std::string FirstFreePictureName(const std::string& AFolder) {
    namespace fs = std::filesystem;
    std::error_code Ec;
    for (int I = 0; I <= 999; ++I) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "ecg_%3.3d.jpg", I);
        if (!fs::exists(fs::path(AFolder) / Name, Ec)) return Name;
    }
    // Every numbered name is taken: a time stamp, made unique by a counter in the same millisecond.
    const std::string Stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")).toStdString();
    std::string Name = "ecg_" + Stamp + ".jpg";
    for (int N = 1; fs::exists(fs::path(AFolder) / Name, Ec); ++N)
        Name = "ecg_" + Stamp + "_" + std::to_string(N) + ".jpg";
    return Name;
}

QImage ECGPictureWithCaption(const QImage& AChart, const QString& ACaption) {
    // The fill also paints the strip below the chart white.
    QImage Out(AChart.width(), AChart.height() + KECGCaptionStrip, QImage::Format_RGB32);
    Out.fill(Qt::white);
    QPainter P(&Out);
    P.drawImage(0, 0, AChart);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    P.setFont(F);
    P.setPen(Qt::black);
    // The text's top at 7 pixels into the strip.
    const QFontMetrics M(F);
    // The baseline is the wanted top plus the ascent.
    P.drawText(10, AChart.height() + 7 + M.ascent(), ACaption);
    return Out;
}

QString ECGPictureCaption(const QString& ADateTime, const std::string& ALeads, const std::string& ASpeed) {
    return QStringLiteral("Kordavex III   %1   Leads: %2   Sweep speed: %3")
        .arg(ADateTime, QString::fromStdString(ALeads), QString::fromStdString(ASpeed));
}

bool WriteECGPicture(const QImage& AImage, const QString& AFileName, QString& AError) {
    const QString Ext = QFileInfo(AFileName).suffix().toLower();
    // Any extension other than "png" is written as JPEG, whatever the name says.
    const QByteArray Format = Ext == QLatin1String("png") ? QByteArray("png") : QByteArray("jpg");
    QImageWriter Writer(AFileName, Format);
    if (Format == "jpg") Writer.setQuality(90);
    if (Writer.write(AImage)) return true;
    AError = Writer.errorString();
    return false;
}
