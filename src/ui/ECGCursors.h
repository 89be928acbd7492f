/*
 * Holds the two measurement cursors. TCursor keeps a colour, a visibility flag, a pixel position
 * and its side, and TCursorLeft and TCursorRight fix the side and the starting colour. TCursorList
 * owns one of each, hands either out by side through Get, and hides both with Clear. Place and
 * Move also show the cursor, while Clear hides both cursors without moving them.
 */
#pragma once
// The two measurement cursors of a frozen chart. Qt-free; the chart draws them.
#include "ECGTraces.h"

class TCursor : public TECGBaseParts {
public:
    TCursor(TECGDrawing* AOwner, bool ALeft, TFColor AColor)
        : TECGBaseParts(AOwner), FColor(AColor), FLeft(ALeft) {}
    TFColor GetColor() const { return FColor; }
    void SetColor(TFColor A) { FColor = A; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool A) { FVisible = A; }
    int GetX() const { return FX; }
    int GetY() const { return FY; }
    bool IsLeft() const { return FLeft; }
    // Places the cursor and shows it.
    void Place(int AX, int AY) {
        FX = AX;
        FY = AY;
        FVisible = true;
    }
    // Moves by AStep pixels, kept within [0, AWidth - 1].
    void Move(int AStep, int AWidth);

private:
    TFColor FColor;
    // Hidden until Place or Move is called.
    bool FVisible = false;
    int FX = 0;
    int FY = 0;
    // Set once at construction; IsLeft reports it.
    bool FLeft;
};

class TCursorLeft final : public TCursor {
public:
    explicit TCursorLeft(TECGDrawing* AOwner) : TCursor(AOwner, true, FColorRGB(0, 0, 255)) {}
};

class TCursorRight final : public TCursor {
public:
    explicit TCursorRight(TECGDrawing* AOwner) : TCursor(AOwner, false, FColorRGB(255, 0, 0)) {}
};

class TCursorList : public TECGBaseParts {
public:
    explicit TCursorList(TECGDrawing* AOwner)
        : TECGBaseParts(AOwner), FLeftCursor(AOwner), FRightCursor(AOwner) {}
    TCursor& Left() { return FLeftCursor; }
    TCursor& Right() { return FRightCursor; }
    const TCursor& Left() const { return FLeftCursor; }
    const TCursor& Right() const { return FRightCursor; }
    // Without the cast, the two branches have unrelated types and the conditional would not
    // compile.
    TCursor& Get(bool ALeft) { return ALeft ? static_cast<TCursor&>(FLeftCursor) : FRightCursor; }
    bool AreBothVisible() const { return FLeftCursor.GetVisible() && FRightCursor.GetVisible(); }
    void Clear() {
        FLeftCursor.SetVisible(false);
        FRightCursor.SetVisible(false);
    }

private:
    TCursorLeft FLeftCursor;
    TCursorRight FRightCursor;
};
