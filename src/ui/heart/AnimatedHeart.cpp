/*
 * Shows a heart picture for the current device type and recolours its parts as the model reports
 * electrical states. A picture is an 8-bit index map taken from the resources. ScaleHeartMap fits
 * it to the widget in device pixels without mixing indices. CollectHeartParts then lists each
 * part's pixel offsets and bounds, and an RGB32 surface is converted from the scaled map.
 * DrawParts writes colours straight into that surface at the stored offsets and repaints only the
 * union of the touched bounds. Resizes, screen changes and pixel-ratio changes call Rebuild, which
 * redoes the scaling, the parts, the surface and the draw counts.
 */
#include "AnimatedHeart.h"

#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ElementList.h"
#include "interfaces/Journal.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QWindow>

// The pictures live in the static library's resources.
static void InitHeartResources() {
    // The static library's resources must be registered before the ":/heart/" paths resolve, so
    // each load calls this first.
    Q_INIT_RESOURCE(heart);
}

QColor HeartScreenColor(THeartColor AColor) {
    switch (AColor) {
    case colStim:
        return QColor(255, 214, 0); // paced: yellow
    case colRef:
        return QColor(110, 140, 235); // refractory: blue
    case colSens:
        return QColor(235, 45, 45); // excited: red
    case colVuln:
        return QColor(255, 140, 0); // vulnerable: orange
    case colOrg:
        return QColor(236, 176, 170); // resting tissue (the picture draws each part's own)
    case colStimLV:
        return QColor(255, 240, 150); // the rest of a pacing LV lead: pale yellow
    }
    // A value outside the listed colours falls through to gray.
    return QColor(Qt::gray);
}

// dtStandard and dtTemporary share one picture; any other type returns empty, which SetDeviceType
// treats as "keep the current picture".
std::string HeartPictureName(TDeviceTypeEnum AType) {
    switch (AType) {
    case dtStandard:
    case dtTemporary:
        return "STANDARD";
    case dtBiventricular:
        return "SINUSCORONAR";
    case dtQuadripolar:
        return "QUADRIPOLAR";
    case dtSICD:
        return "SICD";
    case dtCSP:
        return "CSPV2";
    default:
        return {};
    }
}

QImage LoadHeartPicture(const std::string& AName, std::string& AError) {
    InitHeartResources();
    const QString Path = QStringLiteral(":/heart/") + QString::fromStdString(AName) + QStringLiteral(".png");
    QImage Map(Path);
    if (Map.isNull()) {
        AError = "the picture " + AName + " cannot be read";
        return {};
    }
    // The pixel values must be part numbers read back as bytes, so only Format_Indexed8 is
    // accepted; any other format is refused, not converted.
    if (Map.format() != QImage::Format_Indexed8) {
        AError = "the picture " + AName + " is not an index map";
        return {};
    }
    return Map;
}

QImage ScaleHeartMap(const QImage& AMap, const QSize& ASize) {
    // The output is at least 1x1, so even an empty ASize gives a valid indexed image. The copied
    // colour table lets later colour lookups return the picture's own colours, and fill(0) makes
    // index 0 the background around the fitted map.
    QImage Out(ASize.expandedTo(QSize(1, 1)), QImage::Format_Indexed8);
    Out.setColorTable(AMap.colorTable());
    Out.fill(0);
    if (AMap.isNull() || ASize.isEmpty()) return Out;
    // Example: a 400x300 map in a 320x320 area scales to Fit 320x240, which gives X0 0 and Y0 40,
    // so rows 40..279 carry the picture.
    const QSize Fit = AMap.size().scaled(ASize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const int X0 = (ASize.width() - Fit.width()) / 2;
    const int Y0 = (ASize.height() - Fit.height()) / 2;
    // Nearest neighbour by hand: every output pixel takes exactly one map pixel's number.
    for (int Y = 0; Y < Fit.height(); ++Y) {
        // The source row rounds to the nearest row, and int64_t keeps the product within range.
        // With a map 300 high and Fit 240: Y 0 gives 150/240 = 0, and Y 239 gives (71700+150)/240
        // = 299, clamped to at most 299. Columns are truncated instead: X*W/FitW.
        const int SY = std::min(AMap.height() - 1, int((int64_t(Y) * AMap.height() + AMap.height() / 2) / Fit.height()));
        const uchar* Src = AMap.constScanLine(SY);
        // Each output row starts at row Y0+Y and is shifted right by X0, which centres the
        // picture.
        uchar* Dst = Out.scanLine(Y0 + Y) + X0;
        for (int X = 0; X < Fit.width(); ++X)
            Dst[X] = Src[std::min(AMap.width() - 1, int(int64_t(X) * AMap.width() / Fit.width()))];
    }
    return Out;
}

// Pixels outside 82..126 are skipped as background. The offset Y*W+X indexes the same-sized RGB32
// surface as a flat QRgb array, whose rows are exactly W pixels wide.
THeartParts CollectHeartParts(const QImage& AScaledMap) {
    THeartParts P;
    const int W = AScaledMap.width();
    for (int Y = 0; Y < AScaledMap.height(); ++Y) {
        const uchar* Row = AScaledMap.constScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const int V = Row[X];
            if (V < KFirstHeartPart || V > KLastHeartPart) continue;
            const size_t I = size_t(V - KFirstHeartPart);
            P.Pixels[I].push_back(Y * W + X);
            // Each part's bounds grow by a 1x1 union per pixel; the first union with the empty
            // QRect gives that pixel's rectangle.
            P.Bounds[I] |= QRect(X, Y, 1, 1);
        }
    }
    return P;
}

TAnimatedHeart::TAnimatedHeart(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("HeartPanel"));
    setAccessibleName(QStringLiteral("Animated heart"));
    // paintEvent fills every pixel white before drawing, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The panel gets a picture at construction; InitializeInterfaceLinks may then switch it to the
    // current device type.
    SetDeviceType(dtBiventricular);
}

TAnimatedHeart::~TAnimatedHeart() {
    Finalize();
}

void TAnimatedHeart::InitializeInterfaceLinks() {
    // Null subjects are skipped. Each subject/observer pair is kept, so Finalize detaches exactly
    // what was attached here.
    auto Add = [this](const TCombinedSubjectPtr& S) {
        if (!S) return;
        TObserverPtr O = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
        S->AttachThreaded(O);
        FSubscriptions.emplace_back(S, O);
    };
    if (auto List = TKordavexFactory::GetInterface<IElementList>(false)) Add(List->GetOnElementListChanged());
    auto Type = TKordavexFactory::GetInterface<IDeviceType>(false);
    if (auto Setting = std::dynamic_pointer_cast<IDeviceTypeSetting>(Type)) Add(Setting->GetOnDeviceTypeChanged());
    // The current type is applied after subscribing, so a change that arrives later still reaches
    // the observer.
    if (Type) SetDeviceType(Type->GetValue());
}

void TAnimatedHeart::Finalize() {
    // The flag makes a second call do nothing; the destructor calls Finalize again after an
    // explicit call.
    if (FFinalized) return;
    FFinalized = true;
    for (auto& [Subject, Observer] : FSubscriptions)
        Subject->DetachThreaded(Observer);
    FSubscriptions.clear();
}

void TAnimatedHeart::SetDeviceType(TDeviceTypeEnum AType) {
    const std::string Name = HeartPictureName(AType);
    // Other device types keep the picture they have.
    if (Name.empty() || Name == FPictureName) return;
    // FSwitching makes DrawParts drop draws while the map and surface are being replaced.
    FSwitching = true;
    std::string Error;
    QImage Map = LoadHeartPicture(Name, Error);
    // On failure the previous map and name stay, and the non-empty FError makes paintEvent show
    // the message instead of the picture.
    if (Map.isNull()) {
        FError = QStringLiteral("BMPToSurface: ") + QString::fromStdString(Error);
    } else {
        FError.clear();
        FMap = std::move(Map);
        FPictureName = Name;
    }
    Rebuild();
    FSwitching = false;
}

void TAnimatedHeart::Rebuild() {
    FPixelRatio = devicePixelRatioF();
    // The size is in device pixels: a 320x240 widget at ratio 1.5 gives 480x360, and never less
    // than 1x1.
    const QSize Size = (QSizeF(size()) * FPixelRatio).toSize().expandedTo(QSize(1, 1));
    // Without a map, everything is cleared; the null surface then makes DrawParts drop every draw.
    if (FMap.isNull()) {
        FScaledMap = QImage();
        FSurface = QImage();
        FParts = THeartParts();
        update();
        return;
    }
    FScaledMap = ScaleHeartMap(FMap, Size);
    FParts = CollectHeartParts(FScaledMap);
    // The offsets change with the scaled map, so the counts restart with every rebuild, resizes
    // included.
    FDrawCounts = {};
    // The conversion goes through the colour table, so a new surface shows every part at rest.
    // With the pixel ratio set, drawImage at (0,0) covers the widget at its logical size.
    FSurface = FScaledMap.convertToFormat(QImage::Format_RGB32);
    FSurface.setDevicePixelRatio(FPixelRatio);
    update();
}

void TAnimatedHeart::DrawParts(const TIntArray& AParts, THeartColor AColor) {
    // A draw arriving mid-draw or mid-switch is dropped, as is one for a hidden picture.
    if (FDrawing || FSwitching || FSurface.isNull()) return;
    const QWidget* Top = window();
    // A hidden or minimised panel is not recoloured; the next draw of a part sets it again.
    if (!isVisible() || (Top && Top->isMinimized())) return;
    FDrawing = true;
    const QRgb Screen = HeartScreenColor(AColor).rgb();
    // bits() gives writable access to the surface's own pixels, which the offsets from
    // CollectHeartParts index.
    auto* Bits = reinterpret_cast<QRgb*>(FSurface.bits());
    QRect Dirty;
    for (int Part : AParts) {
        if (Part < KFirstHeartPart || Part > KLastHeartPart) continue;
        const auto& Pixels = FParts.Of(Part);
        if (Pixels.empty()) continue;
        // At rest a part takes its own colour of the picture: a lead stays a lead.
        const QRgb C = AColor == colOrg ? FScaledMap.color(Part) : Screen;
        for (int Offset : Pixels)
            Bits[Offset] = C;
        // Only parts with pixels are counted, so dropped numbers never show up in DrawCount.
        ++FDrawCounts[size_t(Part - KFirstHeartPart)][size_t(AColor)];
        Dirty |= FParts.Bounds[size_t(Part - KFirstHeartPart)];
    }
    FDrawing = false;
    // Dirty is in device pixels and is scaled back to widget coordinates. For example, (30,60)
    // 15x9 at ratio 1.5 becomes (20,40) 10x6; toAlignedRect rounds outward.
    if (!Dirty.isEmpty()) update(QRectF(QPointF(Dirty.topLeft()) / FPixelRatio, QSizeF(Dirty.size()) / FPixelRatio).toAlignedRect());
}

void TAnimatedHeart::Update(const TGUID& AKind, const TMessagePtr& AData) {
    // Messages after Finalize or during factory shutdown are ignored.
    if (FFinalized || TKordavexFactory::Finalizing()) return;
    try {
        if (AKind == nkDrawPart) {
            if (auto M = std::dynamic_pointer_cast<const IDrawPartMessage>(AData))
                DrawParts(M->GetPartNumbers(), M->GetColor());
        } else if (AKind == nkDeviceTypeChanged) {
            if (auto M = std::dynamic_pointer_cast<const IDeviceTypeMessage>(AData)) SetDeviceType(M->GetDeviceType());
        }
    } catch (const std::exception& E) {
        if (auto D = TKordavexFactory::GetInterface<IKordavexDebug>(false)) D->Write("Heart", std::string("Update: ") + E.what());
    }
}

void TAnimatedHeart::paintEvent(QPaintEvent*) {
    // A new pixel ratio rebuilds the surface before painting, which returns every part to rest.
    if (devicePixelRatioF() != FPixelRatio) Rebuild();
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    if (!FError.isEmpty()) {
        P.setPen(Qt::red);
        P.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Error (heart): ") + FError);
        return;
    }
    if (!FSurface.isNull()) P.drawImage(QPoint(0, 0), FSurface);
}

void TAnimatedHeart::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    Rebuild();
}

void TAnimatedHeart::changeEvent(QEvent* AEvent) {
    QWidget::changeEvent(AEvent);
    // A move to another screen can change the pixel ratio, so the picture is rebuilt.
    if (AEvent->type() == QEvent::ScreenChangeInternal) Rebuild();
}
