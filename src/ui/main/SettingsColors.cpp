/*
 * Converts 0x00BBGGRR integers to and from QColor by moving single bytes; the top byte is ignored.
 */
#include "SettingsColors.h"

QColor ColorFromBGR(TBGRColor AValue) {
    return QColor(int(AValue & 0xFF), int((AValue >> 8) & 0xFF), int((AValue >> 16) & 0xFF));
}

TBGRColor ColorToBGR(const QColor& AValue) {
    return TBGRColor(AValue.red()) | TBGRColor(AValue.green()) << 8 | TBGRColor(AValue.blue()) << 16;
}
