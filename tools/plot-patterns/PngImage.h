#pragma once
// A small RGB canvas with lines and 5x7 text, saved as PNG through zlib.
#include <cstdint>
#include <string>
#include <vector>

struct TRgb {
    uint8_t R, G, B;
};

class TPngImage {
public:
    TPngImage(int AWidth, int AHeight, TRgb ABackground);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void Pixel(int X, int Y, TRgb C);
    void Line(int X0, int Y0, int X1, int Y1, TRgb C);
    void Rect(int X0, int Y0, int X1, int Y1, TRgb C);
    // Upper-case 5x7 text with its top-left corner at X, Y; lower case is drawn as upper case.
    void Text(int X, int Y, const std::string& S, TRgb C, int AScale = 1);
    bool Save(const std::string& AFileName) const;

private:
    int FWidth, FHeight;
    std::vector<uint8_t> FPixels;
};
