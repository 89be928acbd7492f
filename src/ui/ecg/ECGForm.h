#pragma once
// The ECG window: one ECG chart with its controls (leads, chart type, zoom, sweep speed,
// normalisation, freeze and review, two measurement cursors with interval and rate read-outs,
// pace-marker switches, picture saving and the ECG recorder's start and stop). A child panel of
// the main window; its choices live in the heart settings file. Main thread only.
#include "interfaces/ECGLeads.h"
#include "interfaces/RecordFile.h"
#include "interfaces/Subject.h"
#include "interfaces/Types.h"
#include "ui/ECGChartWidget.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QIODevice;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One label on the chart: a lead name at a trace's top, a trace's scale, the sweep speed.
struct TECGChartLabel {
    QPoint Pos; // top left, chart pixels
    QString Text;
};

class TECGForm final : public QWidget {
public:
    explicit TECGForm(QWidget* AParent = nullptr);
    ~TECGForm() override;

    // Links: storage and recorder from the registry; the chart as the settings say.
    void InitializeInterfaceLinks();
    // Writes the settings and lets go of every subject.
    void Finalize();

    TECGChartWidget& ChartWidget() const { return *FChart; }
    TECGDrawing& Chart() const { return FChart->Chart(); }

    void DecSpeed();
    void IncSpeed();
    void DecZoom();
    void IncZoom();
    int SpeedIdx() const;
    int ZoomIdx() const;
    bool Freeze() const;
    void SetFreeze(bool AValue);
    void ToggleFreeze();
    bool DrawPulses() const;
    void SetDrawPulses(bool AValue);
    bool DrawCrossPulses() const;
    void SetDrawCrossPulses(bool AValue);
    TECGLeads GetTraces() const;
    void SetTraces(TECGLeads ATraces);
    // The chart's colours from the settings file again (after the ECG Colors dialog wrote them).
    void ApplyColors();
    TECGLeads GetAllowedTraces() const;
    static std::string GetLeadName(TECGLead ALead);
    void Normalize();
    void RefreshReview();
    void RepaintECG();
    void ReviewLeft();
    void ReviewRight();
    // The picture with its caption strip; JPEG or PNG by the extension. False with the reason.
    bool SaveToFile(const QString& AFileName, QString& AError);
    bool SaveToStream(QIODevice& AStream);
    void PrintECG() {}
    void HiccupStart();
    void HiccupEnd();
    // Switches between the sweeping and the scrolling chart.
    void ToggleType();
    // A device type's leads (its "Traces-" key) for the chart.
    void SetDeviceType(TDeviceTypeEnum AType);

    // The chart picture with the caption strip, as "Save Image" writes it.
    QImage Picture() const;
    // The lead names, scales and sweep speed drawn on the chart (layout of now).
    std::vector<TECGChartLabel> ChartLabels() const;
    // "Save Image" without asking: the dialog is replaced (tests). Returns the chosen name or "".
    using TPictureDialog = std::function<QString(const QString& AFolder, const QString& AProposed)>;
    void SetPictureDialog(TPictureDialog ADialog) { FPictureDialog = std::move(ADialog); }
    // Shows an error (a message box; stderr under the offscreen platform). Tests replace it.
    void SetErrorSink(std::function<void(const QString&)> ASink) { FErrorSink = std::move(ASink); }
    void SaveImage();
    void StartStopRecording();
    // Writes ECGType, the device type's traces, SpeedIdx, ZoomIdx, DrawPulses, DrawCrossPulses.
    void WriteSettings();
    // A message of the chart, the recorder or the device type (main thread; tests too).
    void Update(const TGUID& AKind, const TMessagePtr& AData);

    // The cursor keys of the frozen chart: Space moves the left cursor, "P" the right one.
    void MoveCursor(bool AForward, int AStep, bool ALeftCursor);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    TECGChartWidget* FChart = nullptr;
    QVBoxLayout* FChartBox = nullptr;
    QLabel* FSpeedCaption = nullptr;
    QLabel* FTimeLabel = nullptr;
    QLabel* FDiffLabel = nullptr;
    QLabel* FFreqLabel = nullptr;
    QPushButton* FNormalize = nullptr;
    QPushButton* FType = nullptr;
    QPushButton* FZoom = nullptr;
    QPushButton* FSpeedButton = nullptr;
    QPushButton* FFreezeButton = nullptr;
    QPushButton* FBackward = nullptr;
    QPushButton* FRefresh = nullptr;
    QPushButton* FForward = nullptr;
    QPushButton* FCursorButtons[4] = {}; // large back, small back, small forward, large forward
    QPushButton* FRecord = nullptr;
    QPushButton* FSaveImage = nullptr;
    std::vector<QCheckBox*> FLeadBoxes; // tags 1..7
    QCheckBox* FDrawCrossPulses = nullptr;
    QCheckBox* FDrawPulses = nullptr;
    bool FCheckBoxInProgress = false;
    TKordavexTime FCursorTime[2] = {0, 0};
    std::shared_ptr<IRecordFile> FRecorder;
    std::shared_ptr<IECGStorage> FECGStorage;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;
    std::shared_ptr<ISubject> FRecorderSubject;
    TObserverPtr FRecorderObserver;
    TDeviceTypeEnum FDeviceType = dtBiventricular;
    TPictureDialog FPictureDialog;
    std::function<void(const QString&)> FErrorSink;
    bool FInitialized = false;
    bool FFinalized = false;

    QPushButton* AddButton(QBoxLayout* ARow, const char* AName, const QString& ACaption, const QString& AHint,
                           std::function<void()> AClick);
    void BuildChart(TECGChartType AType);
    void AttachChart();
    void DetachChart();
    void LeadBoxClicked();
    void SyncLeadBoxes();
    void RefreshCaptions();
    void ShowCursorReadout();
    void ShowError(const QString& AText);
    std::string DeviceTypeKey() const;
    // The device type's leads from the settings; a fresh choice when none is stored.
    TECGLeads StoredTraces() const;
};
