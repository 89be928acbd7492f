#pragma once
// The animated heart: a picture of the heart and the leads of the device type in which each
// part lights up in the colour of its electrical state. The picture is an index map: a pixel
// whose value lies in 82..126 belongs to that part; the rest is background. Main thread only.
#include "interfaces/Subject.h"
#include "interfaces/Types.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr int KFirstHeartPart = 82;
inline constexpr int KLastHeartPart = 126;
inline constexpr int KHeartPartCount = KLastHeartPart - KFirstHeartPart + 1;

// The screen colour of a part's state.
QColor HeartScreenColor(THeartColor AColor);
// The picture of a device type ("STANDARD", ...); empty for types that keep the previous one.
std::string HeartPictureName(TDeviceTypeEnum AType);
// The index map of a picture from the program's resources; null with AError when it cannot be read.
QImage LoadHeartPicture(const std::string& AName, std::string& AError);

// The parts of a scaled index map: each part's pixel offsets and bounding rectangle.
struct THeartParts {
    std::array<std::vector<int>, KHeartPartCount> Pixels;
    std::array<QRect, KHeartPartCount> Bounds;
    const std::vector<int>& Of(int APart) const { return Pixels[size_t(APart - KFirstHeartPart)]; }
};
// Scales AMap into ASize keeping its aspect ratio, nearest neighbour (a part number is never
// mixed with its neighbour's); the result is centred in ASize with background around it.
QImage ScaleHeartMap(const QImage& AMap, const QSize& ASize);
THeartParts CollectHeartParts(const QImage& AScaledMap);

class TAnimatedHeart final : public QWidget {
public:
    explicit TAnimatedHeart(QWidget* AParent = nullptr);
    ~TAnimatedHeart() override;

    void InitializeInterfaceLinks();
    void Finalize();

    // Switches the picture (STANDARD for unknown types' first picture).
    void SetDeviceType(TDeviceTypeEnum AType);
    const std::string& PictureName() const { return FPictureName; }
    // Recolours the listed parts (numbers outside 82..126 or without pixels are dropped); at rest
    // (colOrg) a part takes the picture's own colour back.
    void DrawParts(const TIntArray& AParts, THeartColor AColor);
    // The picture as shown (tests, screenshots).
    const QImage& Surface() const { return FSurface; }
    const QImage& ScaledMap() const { return FScaledMap; }
    const THeartParts& Parts() const { return FParts; }
    const QString& Error() const { return FError; }
    // How often a part was recoloured with a colour since the picture was loaded.
    int DrawCount(int APart, THeartColor AColor) const {
        if (APart < KFirstHeartPart || APart > KLastHeartPart || AColor < 0 || AColor > colStimLV) return 0;
        return FDrawCounts[size_t(APart - KFirstHeartPart)][size_t(AColor)];
    }
    // A message of an observed subject (main thread; tests hand messages in here too).
    void Update(const TGUID& AKind, const TMessagePtr& AData);

    QSize sizeHint() const override { return {320, 240}; }
    QSize minimumSizeHint() const override { return {80, 60}; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    QImage FMap;       // the picture's index map as loaded
    QImage FScaledMap; // scaled to the panel (device pixels)
    QImage FSurface;   // the coloured picture shown
    THeartParts FParts;
    std::array<std::array<int, colStimLV + 1>, KHeartPartCount> FDrawCounts{};
    std::string FPictureName;
    QString FError;
    qreal FPixelRatio = 1;
    bool FDrawing = false;
    bool FSwitching = false;
    bool FFinalized = false;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;

    void Rebuild();
};
