/*
 * Steps a cursor, clamps it to the image width, and shows it.
 */
#include "ECGCursors.h"

void TCursor::Move(int AStep, int AWidth) {
    int X = FX + AStep;
    if (X > AWidth - 1) X = AWidth - 1;
    if (X < 0) X = 0;
    FX = X;
    FVisible = true;
}
