// Draws the animated heart's pictures: the atria, ventricles, conduction system and the leads of
// each device type as vector shapes, written as 8-bit index maps in which the value 82..126 of a
// pixel names its part (the elements' picture numbers) and the rest is background or decoration.
// The palette gives each part a resting colour, so each map is its own preview; a contact sheet
// of all of them is written beside them.
// Usage: kx_heartmaps OUTPUT_FOLDER
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Every map, and each tile of the contact sheet, is 480 by 360 pixels.
constexpr int W = 480;
constexpr int H = 360;
constexpr int Background = 0;
constexpr int Decoration = 2; // the subcutaneous ICD's lead and can: drawn, never recoloured

// A part index is drawn as the grey whose three channels all equal it. Reading the red channel of
// any canvas pixel therefore gives back the index, and ToIndexMap relies on this.
QColor Index(int AIdx) {
    return QColor(AIdx, AIdx, AIdx);
}

// The painter begins on the image in the constructor and must be ended before the image is read.
// Antialiasing is off so that edges get no blended greys, which would read back as the indices of
// other parts.
struct TCanvas {
    QImage Image{W, H, QImage::Format_RGB32};
    QPainter P;
    TCanvas() {
        Image.fill(Index(Background));
        P.begin(&Image);
        P.setRenderHint(QPainter::Antialiasing, false);
    }
    // Polygons and ellipses are filled with no outline, so a part covers exactly its fill.
    void Polygon(int AIdx, std::initializer_list<QPoint> APoints) {
        P.setPen(Qt::NoPen);
        P.setBrush(Index(AIdx));
        P.drawPolygon(QPolygon(QList<QPoint>(APoints)));
    }
    void Ellipse(int AIdx, int AX, int AY, int ARx, int ARy) {
        P.setPen(Qt::NoPen);
        P.setBrush(Index(AIdx));
        P.drawEllipse(QPoint(AX, AY), ARx, ARy);
    }
    // Lines have round caps and joins and no fill, and AWidth is their thickness in pixels.
    void Line(int AIdx, int AWidth, std::initializer_list<QPoint> APoints) {
        QPen Pen(Index(AIdx));
        Pen.setWidth(AWidth);
        Pen.setCapStyle(Qt::RoundCap);
        Pen.setJoinStyle(Qt::RoundJoin);
        P.setPen(Pen);
        P.setBrush(Qt::NoBrush);
        P.drawPolyline(QPolygon(QList<QPoint>(APoints)));
    }
};

// Later shapes paint over earlier ones, so the drawing order decides who owns an overlap. For
// example, the septum 104 covers the facing edges of the ventricles 105 and 108, and the
// conduction system is drawn over the chambers.
void DrawHeart(TCanvas& C) {
    // Ventricles, outflow and septum.
    C.Polygon(105, {{120, 170}, {235, 165}, {240, 330}, {200, 338}, {130, 292}, {105, 220}});
    C.Polygon(108, {{245, 165}, {370, 160}, {392, 230}, {352, 302}, {262, 340}, {245, 332}});
    C.Polygon(107, {{168, 148}, {240, 138}, {242, 180}, {172, 188}});
    C.Polygon(104, {{232, 178}, {252, 178}, {256, 332}, {238, 336}});
    C.Ellipse(106, 168, 292, 30, 22);
    C.Ellipse(109, 362, 242, 22, 32);
    // Atria.
    C.Ellipse(85, 140, 108, 62, 50);
    C.Ellipse(86, 160, 150, 42, 18);
    C.Ellipse(88, 322, 100, 62, 46);
    C.Polygon(87, {{198, 82}, {262, 82}, {262, 128}, {198, 134}});
    C.Ellipse(84, 104, 72, 13, 11);
    // Accessory pathway in the left AV groove.
    C.Polygon(111, {{352, 146}, {384, 146}, {384, 156}, {352, 156}});
    // Conduction system: AV node, His bundle, bundle branches, fascicles.
    C.Ellipse(89, 204, 148, 8, 8);
    C.Ellipse(90, 219, 157, 8, 8);
    C.Ellipse(91, 234, 167, 7, 7);
    C.Ellipse(92, 244, 180, 7, 7);
    // Consecutive segments share their end points: 93 ends at (233,220), where 94 starts. Each
    // branch is thus one unbroken path split into separately indexed parts.
    C.Line(93, 6, {{238, 188}, {233, 220}});
    C.Line(94, 6, {{233, 220}, {226, 252}});
    C.Line(95, 6, {{226, 252}, {214, 282}});
    C.Line(96, 6, {{214, 282}, {198, 306}});
    // Three paths leave the common point (257,212): 98 then 99, 100 then 101, and 102 then 103.
    C.Line(97, 7, {{249, 188}, {257, 212}});
    C.Line(98, 5, {{257, 212}, {282, 236}});
    C.Line(99, 5, {{282, 236}, {312, 258}});
    C.Line(100, 5, {{257, 212}, {262, 252}});
    C.Line(101, 5, {{262, 252}, {272, 292}});
    C.Line(102, 5, {{257, 212}, {292, 214}});
    C.Line(103, 5, {{292, 214}, {332, 212}});
}

// The lead enters from the top edge (y 0) and ends in a tip ellipse with the same index.
void DrawAtrialLead(TCanvas& C) {
    C.Line(82, 5, {{150, 0}, {150, 40}, {120, 92}});
    C.Ellipse(82, 120, 94, 7, 7);
}

// ACoils adds two wider segments, 117 near the top and 116 near the tip. They are drawn after the
// lead body, so they cover it where they overlap.
void DrawRVLead(TCanvas& C, bool ACoils) {
    C.Line(83, 5, {{172, 0}, {172, 60}, {178, 140}, {186, 230}, {178, 296}});
    C.Ellipse(83, 178, 300, 7, 7);
    if (!ACoils) return;
    C.Line(117, 9, {{172, 30}, {172, 66}});
    C.Line(116, 9, {{184, 212}, {186, 262}});
}

// ARings indexes RingY, so it must be 0 to 3. Rings take indices 112, 113 and 114 in order, each a
// band from 3 pixels above to 3 pixels below its y. For example, ARings 1 draws only 112, from y
// 223 to 229. The tip is index 110.
void DrawLVLead(TCanvas& C, int ARings) {
    C.Line(115, 5, {{192, 0}, {192, 60}, {200, 136}, {262, 146}, {334, 146}});
    C.Line(118, 5, {{334, 146}, {362, 176}, {374, 214}, {374, 276}});
    const int RingY[] = {226, 242, 258};
    for (int R = 0; R < ARings; ++R)
        C.Line(112 + R, 9, {{374, RingY[R] - 3}, {374, RingY[R] + 3}});
    C.Ellipse(110, 374, 280, 7, 7);
}

void DrawCSPLead(TCanvas& C) {
    C.Line(126, 5, {{212, 0}, {212, 60}, {228, 130}, {262, 186}});
    C.Ellipse(126, 264, 190, 6, 6);
}

// Both the lead and the can use Decoration, so they sit outside the part range.
void DrawSICD(TCanvas& C) {
    C.Line(Decoration, 5, {{440, 300}, {300, 350}, {70, 350}, {70, 60}});
    C.Polygon(Decoration, {{425, 280}, {470, 280}, {470, 330}, {425, 330}});
}

// Entries that are not set stay white, so the background previews white. Later assignments
// override the ranges: 84 (sinus node) after the atria, 106, 107 and 109 after the ventricles, and
// the coils 116 and 117 after the leads.
QList<QRgb> Palette() {
    QList<QRgb> T(256, qRgb(255, 255, 255));
    T[1] = qRgb(90, 60, 60);
    T[Decoration] = qRgb(110, 110, 110);
    for (int I = 84; I <= 88; ++I)
        T[I] = qRgb(242, 186, 186); // atria
    T[84] = qRgb(228, 120, 120);    // sinus node
    for (int I = 89; I <= 103; ++I)
        T[I] = qRgb(236, 210, 110); // conduction system
    for (int I = 104; I <= 109; ++I)
        T[I] = qRgb(222, 150, 150); // ventricles
    T[106] = T[109] = qRgb(206, 132, 132);
    T[107] = qRgb(230, 160, 160);
    T[111] = qRgb(190, 150, 200); // accessory pathway
    for (int I : {82, 83, 110, 112, 113, 114, 115, 116, 117, 118, 126})
        T[I] = qRgb(80, 80, 90); // leads
    T[116] = T[117] = qRgb(120, 120, 170); // coils
    return T;
}

// Each pixel's red channel is copied as its index. This holds only because every shape was painted
// in a pure grey from Index.
QImage ToIndexMap(const QImage& ARgb) {
    QImage Map(ARgb.size(), QImage::Format_Indexed8);
    Map.setColorTable(Palette());
    for (int Y = 0; Y < ARgb.height(); ++Y) {
        const QRgb* Src = reinterpret_cast<const QRgb*>(ARgb.constScanLine(Y));
        uchar* Dst = Map.scanLine(Y);
        for (int X = 0; X < ARgb.width(); ++X)
            Dst[X] = uchar(qRed(Src[X]));
    }
    return Map;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string Out = argv[1];
    struct TPicture {
        const char* Name;
        void (*Draw)(TCanvas&);
    };
    const TPicture Pictures[] = {
        {"STANDARD",
         [](TCanvas& C) {
             DrawHeart(C);
             DrawAtrialLead(C);
             DrawRVLead(C, true);
         }},
        {"SINUSCORONAR",
         [](TCanvas& C) {
             DrawHeart(C);
             DrawAtrialLead(C);
             DrawRVLead(C, true);
             DrawLVLead(C, 1);
         }},
        {"QUADRIPOLAR",
         [](TCanvas& C) {
             DrawHeart(C);
             DrawAtrialLead(C);
             DrawRVLead(C, true);
             DrawLVLead(C, 3);
         }},
        {"SICD",
         [](TCanvas& C) {
             DrawHeart(C);
             DrawSICD(C);
         }},
        {"CSPV2",
         [](TCanvas& C) {
             DrawHeart(C);
             DrawAtrialLead(C);
             DrawRVLead(C, false);
             DrawCSPLead(C);
         }},
    };
    // The width W * 5 matches the five entries of Pictures, so adding a picture needs a wider
    // sheet.
    QImage Sheet(W * 5, H, QImage::Format_RGB32);
    Sheet.fill(Qt::white);
    QPainter SheetPainter(&Sheet);
    int I = 0;
    for (const TPicture& P : Pictures) {
        TCanvas C;
        P.Draw(C);
        // The painter must be ended here before ToIndexMap reads the image.
        C.P.end();
        const QImage Map = ToIndexMap(C.Image);
        const std::string File = Out + "/" + P.Name + ".png";
        if (!Map.save(QString::fromStdString(File), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", File.c_str());
            return 1;
        }
        SheetPainter.drawImage(W * I++, 0, Map.convertToFormat(QImage::Format_RGB32));
    }
    SheetPainter.end();
    const std::string Preview = Out + "/preview.png";
    if (!Sheet.save(QString::fromStdString(Preview), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", Preview.c_str());
        return 1;
    }
    return 0;
}
