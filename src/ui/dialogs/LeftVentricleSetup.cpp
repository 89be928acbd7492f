/*
 * Builds the left ventricular lead dialog entirely in its constructor. Everything is laid out in
 * the base's body area, and every value widget comes from CreateEditor, so the base dialog fills,
 * tracks and applies them by command name with no extra code here. The upper row holds the
 * electrode table and the pacing group; below them, a tab widget holds the capture and
 * phrenic-nerve vector grids. A command unknown to the command manager yields no editor, and its
 * cell stays empty rather than failing the dialog.
 */
#include "LeftVentricleSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// Electrode name parts as they appear inside command names. KElectrodeCaptions gives their display
// text at the same index, so the two arrays must keep the same order.
constexpr std::array<const char*, 4> KElectrodes{"Tip1", "Ring2", "Ring3", "Ring4"};
constexpr std::array<const char*, 4> KElectrodeCaptions{"Tip 1", "Ring 2", "Ring 3", "Ring 4"};
// The anodes add the RV coil and the can to the four lead electrodes. The first four entries equal
// KElectrodes, which lets a cathode be recognised as its own anode and skipped.
constexpr std::array<const char*, 6> KAnodes{"Tip1", "Ring2", "Ring3", "Ring4", "RV", "Can"};
constexpr std::array<const char*, 6> KAnodeCaptions{"Tip 1", "Ring 2", "Ring 3", "Ring 4", "RV coil", "Can"};

// One row of the electrode table: caption, command name per electrode (tip, rings), unit.
struct TElectrodeRow {
    const char* Caption;
    // Indexed like KElectrodes: Commands[C] goes to grid column C + 1, under the caption
    // KElectrodeCaptions[C].
    std::array<const char*, 4> Commands;
    // Passed to CreateEditor as the field's suffix; an empty string shows no suffix.
    const char* Unit;
};
const std::array KElectrodeRows{
    TElectrodeRow{
        "Interference",
        {"EMILeftVentricleTip", "EMILeftVentricleRing2", "EMILeftVentricleRing3", "EMILeftVentricleRing4"},
        ""},
    TElectrodeRow{"Impedance",
                  {"ImpedanceValueLeftVentricleTip", "ImpedanceValueLeftVentricleRing2",
                   "ImpedanceValueLeftVentricleRing3", "ImpedanceValueLeftVentricleRing4"},
                  "\u03a9"},
    TElectrodeRow{"Lead condition",
                  {"ImpedanceDefectLeftVentricleTip", "ImpedanceDefectLeftVentricleRing2",
                   "ImpedanceDefectLeftVentricleRing3", "ImpedanceDefectLeftVentricleRing4"},
                  ""},
    TElectrodeRow{"Sensed amplitude",
                  {"AmplitudeLeftVentricleTip", "AmplitudeLeftVentricleRing2", "AmplitudeLeftVentricleRing3",
                   "AmplitudeLeftVentricleRing4"},
                  ""},
    TElectrodeRow{"Delay",
                  {"LeftVentricleTipDelay", "LeftVentricleRing2Delay", "LeftVentricleRing3Delay",
                   "LeftVentricleRing4Delay"},
                  "ms"},
    TElectrodeRow{
        "Anodal threshold",
        {"ThresholdAnodalTip1", "ThresholdAnodalRing2", "ThresholdAnodalRing3", "ThresholdAnodalRing4"},
        ""},
};

} // namespace

TLeftVentricleSetup::TLeftVentricleSetup(QWidget* AOwner)
    : TBaseDialog(AOwner, QStringLiteral("Left Ventricle Setup"), true) {
    auto* Rows = new QVBoxLayout(Body());
    Rows->setContentsMargins(0, 0, 0, 0);
    // Top: the electrodes, one column each, and the pacing settings.
    auto* Top = new QHBoxLayout;
    Rows->addLayout(Top);
    auto* Electrodes = new QGroupBox(tr("Electrodes"));
    Electrodes->setObjectName(QStringLiteral("grpElectrodes"));
    Electrodes->setAccessibleName(tr("Electrodes"));
    auto* EGrid = new QGridLayout(Electrodes);
    // Row 0 is the header, with the electrode captions over columns 1 to 4; column 0 is left free
    // for the row captions.
    for (int C = 0; C < 4; ++C)
        EGrid->addWidget(new QLabel(QString::fromUtf8(KElectrodeCaptions[C])), 0, C + 1, Qt::AlignHCenter);
    // Table rows start at grid row 1, below the header. Row advances even when a row got no
    // editors, so each caption stays level with its own widgets.
    int Row = 1;
    for (const TElectrodeRow& R : KElectrodeRows) {
        EGrid->addWidget(new QLabel(QString::fromUtf8(R.Caption)), Row, 0);
        for (int C = 0; C < 4; ++C)
            if (QWidget* E = CreateEditor(R.Commands[C], QString::fromUtf8(R.Unit))) {
                // Narrow columns: the long interference names show in full in the drop-down.
                if (auto* Combo = qobject_cast<QComboBox*>(E)) {
                    // With a minimum of 6 characters, the combo's width stays near six characters
                    // whatever the length of its items.
                    Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                    Combo->setMinimumContentsLength(6);
                }
                // The cells have no label of their own, so each accessible name pairs the row and
                // the electrode, e.g. "Impedance Ring 2".
                E->setAccessibleName(QStringLiteral("%1 %2").arg(QString::fromUtf8(R.Caption),
                                                                 QString::fromUtf8(KElectrodeCaptions[C])));
                EGrid->addWidget(E, Row, C + 1);
            }
        ++Row;
    }
    Top->addWidget(Electrodes);
    auto* Pacing = new QGroupBox(tr("Pacing"));
    Pacing->setAccessibleName(tr("Pacing"));
    auto* PGrid = new QGridLayout(Pacing);
    // The label is created only when the editor exists. It is set as the editor's buddy so that
    // its mnemonic moves focus to the editor.
    if (QWidget* W = CreateEditor("LeftVentricularPulseWidth", QStringLiteral("ms"))) {
        W->setAccessibleName(tr("Pulse width"));
        auto* L = new QLabel(tr("Pulse width"));
        L->setBuddy(W);
        PGrid->addWidget(L, 0, 0);
        PGrid->addWidget(W, 0, 1);
    }
    // Added only when the command's editor is a check box. The long caption goes on the box
    // itself, and the box spans both grid columns.
    if (auto* W = qobject_cast<QCheckBox*>(CreateEditor("BBBQRSReductionByMPP", {}))) {
        W->setText(tr("Multipoint pacing narrows the bundle branch block QRS"));
        W->setAccessibleName(W->text());
        PGrid->addWidget(W, 1, 0, 1, 2);
    }
    // The stretch below the pacing group keeps the group at the top of its column when the
    // electrode table is taller.
    auto* PacingColumn = new QVBoxLayout;
    PacingColumn->addWidget(Pacing);
    PacingColumn->addStretch(1);
    Top->addLayout(PacingColumn);

    // Below: the vector grids, cathode rows and anode columns, one page each.
    auto* Vectors = new QTabWidget;
    Vectors->setObjectName(QStringLiteral("tabVectors"));
    Vectors->setAccessibleName(tr("Pacing vectors"));
    // Builds one tab page. A vector's command is APrefix + cathode + anode, e.g.
    // "ThresholdLeftVentricle" + "Ring2" + "Tip1" gives "ThresholdLeftVentricleRing2Tip1". AObject
    // becomes the page widget's object name.
    auto AddGrid = [&](const QString& ATitle, const char* APrefix, const char* AObject) {
        auto* Box = new QWidget;
        Box->setObjectName(QString::fromLatin1(AObject));
        Box->setAccessibleName(ATitle);
        auto* G = new QGridLayout(Box);
        // Column 7, to the right of the six anode columns, takes the spare width so the cells stay
        // packed to the left.
        G->setColumnStretch(7, 1);
        G->addWidget(new QLabel(tr("Cathode")), 0, 0);
        for (int A = 0; A < 6; ++A)
            G->addWidget(new QLabel(QString::fromUtf8(KAnodeCaptions[A])), 0, A + 1, Qt::AlignHCenter);
        for (int C = 0; C < 4; ++C) {
            G->addWidget(new QLabel(QString::fromUtf8(KElectrodeCaptions[C])), C + 1, 0);
            for (int A = 0; A < 6; ++A) {
                // A cathode cannot be its own anode: 4 cathodes times 6 anodes, less these 4
                // cases, gives 20 vectors per page.
                if (std::string_view(KAnodes[A]) == KElectrodes[C]) continue;
                const std::string Name = std::string(APrefix) + KElectrodes[C] + KAnodes[A];
                if (QWidget* E = CreateEditor(Name, {})) {
                    E->setAccessibleName(QStringLiteral("%1 %2 to %3")
                                             .arg(ATitle, QString::fromUtf8(KElectrodeCaptions[C]),
                                                  QString::fromUtf8(KAnodeCaptions[A])));
                    G->addWidget(E, C + 1, A + 1);
                }
            }
        }
        // The lambda captures Vectors by reference, which holds because both calls below run
        // inside this constructor.
        Vectors->addTab(Box, ATitle);
    };
    AddGrid(tr("Capture thresholds"), "ThresholdLeftVentricle", "grpCaptureVectors");
    AddGrid(tr("Phrenic nerve thresholds"), "PNSThresholdLV", "grpPhrenicVectors");
    Rows->addWidget(Vectors);
}
