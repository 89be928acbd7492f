/*
 * Builds three settings-file dialogs on the base dialog's body; each is filled from the settings
 * interfaces in AfterFill and written back in Apply. Settings mixes plain widgets over the global
 * settings file with the command fields of KSettingsFields, which BuildFields lays out. ECG Colors
 * keeps one colour and one swatch button per chart key, and User Buttons keeps one row of widgets
 * per button. When no settings interface is present the widgets are disabled and Apply writes
 * nothing to the file. Two hooks, empty until set, let other code react after Apply has written
 * the sounds or the colours.
 */
#include "SettingsDialogs.h"
#include "core/Factory.h"
#include "ui/DialogIds.h"
#include "ui/main/SettingsColors.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace {

// The options that are commands while the program runs (the global settings carry them to and
// from the settings file).
constexpr std::array KSettingsFields{
    TBoundField{"Simulation", "Thresholds of temporary pacing in mA", "UsemAforTemporaryThresholds"},
    TBoundField{"Simulation", "The device affects the surface ECG's T waves", "AffectSurfaceECGTWaves"},
    TBoundField{"Simulation", "Mains frequency of interference", "EMIFrequency"},
    TBoundField{"Simulation", "Offer only the device types the box supports", "OnlyCompatibleDeviceTypes"},
};

// One caption per colour key, in TECGColorKey order: the loops index this array, KECGColorDefaults
// and the button array with the same K.
constexpr std::array<const char*, KECGColorKeyCount> KColorCaptions{
    "Background",   "Traces (frozen)", "Traces (running)", "Left cursor",
    "Right cursor", "Dotted lines",    "Solid lines"};

// Sets the accessible name to the given text and the object name to the same text without spaces,
// so "Journal level" becomes "Journallevel". Callers pass translated text, so the object name
// follows the translation.
template <class W> W* Named(W* AWidget, const QString& AName) {
    AWidget->setAccessibleName(AName);
    AWidget->setObjectName(QString(AName).remove(QLatin1Char(' ')));
    return AWidget;
}

// The button shows the colour as its background and its #rrggbb name as its tooltip; the minimum
// sizes keep an empty swatch visible.
void ShowSwatch(QPushButton* AButton, const QColor& AColor) {
    AButton->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid gray; min-width: 6em; min-height: 1.4em;")
            .arg(AColor.name()));
    AButton->setToolTip(AColor.name());
}

// A function-local static, so the hook exists on first use and stays empty until
// SetSoundSettingsAppliedHook stores one.
std::function<void()>& SoundSettingsAppliedHook() {
    static std::function<void()> Hook;
    return Hook;
}

} // namespace

// Replaces any earlier hook; an empty function turns the call off.
void SetSoundSettingsAppliedHook(std::function<void()> AHook) {
    SoundSettingsAppliedHook() = std::move(AHook);
}

// ------------------------------------------------------------------ Settings

TSettingsDialog::TSettingsDialog(QWidget* AOwner) : TBaseDialog(AOwner, QStringLiteral("Settings"), false) {
    // Three columns side by side: the General group, then the bound command fields, then the
    // Adapter box group.
    auto* Columns = new QHBoxLayout(Body());
    Columns->setContentsMargins(0, 0, 0, 0);

    auto* General = Named(new QGroupBox(tr("General")), tr("General"));
    auto* G = new QFormLayout(General);
    FLogLevel = Named(new QSpinBox, tr("Journal level"));
    FLogLevel->setRange(0, 9);
    FLogLevel->setToolTip(tr("Range 0 to 9: higher levels write more to the journal"));
    G->addRow(tr("Journal level"), FLogLevel);
    FFileEntries = Named(new QSpinBox, tr("Recent files listed"));
    FFileEntries->setRange(0, 10);
    FFileEntries->setToolTip(tr("Range 0 to 10"));
    G->addRow(tr("Recent files listed"), FFileEntries);
    FPlaySound = Named(new QCheckBox(tr("Play sounds")), tr("Play sounds"));
    G->addRow(FPlaySound);
    FSoundVolume = Named(new QSpinBox, tr("Sound volume"));
    FSoundVolume->setRange(0, 100);
    FSoundVolume->setSuffix(QStringLiteral(" %"));
    FSoundVolume->setToolTip(tr("Volume of all event sounds, 0 to 100 %"));
    G->addRow(tr("Sound volume"), FSoundVolume);
    FPreventSleep = Named(new QCheckBox(tr("Keep the computer awake")), tr("Keep the computer awake"));
    G->addRow(FPreventSleep);
    FLatestFirmware =
        Named(new QCheckBox(tr("Use the latest box firmware")), tr("Use the latest box firmware"));
    G->addRow(FLatestFirmware);
    Columns->addWidget(General, 0, Qt::AlignTop);

    // The bound command fields go between the two groups, in the order of KSettingsFields; the
    // base dialog owns them.
    BuildFields(KSettingsFields, Columns);

    auto* Box = Named(new QGroupBox(tr("Adapter box")), tr("Adapter box"));
    auto* B = new QFormLayout(Box);
    FAdapterBox = Named(new QComboBox, tr("Adapter box"));
    // Each item carries its TAdapterBoxChoice as item data. AfterFill finds the item by that
    // value, and Apply and EnableImplant read it back, so the item order does not matter.
    FAdapterBox->addItem(tr("USB adapter box"), int(abcUsb));
    FAdapterBox->addItem(tr("Virtual box with an implant"), int(abcVirtual));
    FAdapterBox->addItem(tr("None (demo devices only)"), int(abcNone));
    B->addRow(tr("Box"), FAdapterBox);
    FImplant = Named(new QLineEdit, tr("Virtual implant"));
    FImplant->setPlaceholderText(QStringLiteral("vvi,rate=70"));
    FImplant->setToolTip(tr("The virtual box's implant: mode and settings, e.g. ddd,rate=60"));
    B->addRow(tr("Implant"), FImplant);
    auto* Note = new QLabel(tr("Takes effect at the next start."));
    Note->setWordWrap(true);
    B->addRow(Note);
    Columns->addWidget(Box, 0, Qt::AlignTop);
    // The implant line can be edited only while the virtual box is chosen; until AfterFill runs it
    // stays enabled.
    connect(FAdapterBox, &QComboBox::currentIndexChanged, this, [this]() { EnableImplant(); });
}

void TSettingsDialog::EnableImplant() {
    FImplant->setEnabled(FAdapterBox->currentData().toInt() == abcVirtual);
}

void TSettingsDialog::AfterFill() {
    // The journal level comes from the running journal, not from the settings file, so it shows
    // even without a settings interface.
    if (auto& J = TKordavexFactory::Journal()) FLogLevel->setValue(J->GetLevelToWrite());
    IHeartIni* Ini = HeartIni();
    // Without a settings interface every settings-file widget is disabled and keeps its
    // constructed value, while the journal level stays editable.
    for (QWidget* W : {static_cast<QWidget*>(FFileEntries), static_cast<QWidget*>(FPlaySound),
                       static_cast<QWidget*>(FSoundVolume),
                       static_cast<QWidget*>(FPreventSleep), static_cast<QWidget*>(FLatestFirmware),
                       static_cast<QWidget*>(FAdapterBox), static_cast<QWidget*>(FImplant)})
        W->setEnabled(Ini != nullptr);
    if (!Ini) return;
    FFileEntries->setValue(Ini->GetFileEntries());
    FPlaySound->setChecked(Ini->GetPlaySound());
    FSoundVolume->setValue(Ini->GetSoundVolume());
    FPreventSleep->setChecked(Ini->GetPreventSleep());
    FLatestFirmware->setChecked(Ini->GetUseLatestFirmware());
    // A stored choice that matches no item makes findData return -1, which leaves the combo box
    // with no current item.
    FAdapterBox->setCurrentIndex(FAdapterBox->findData(int(Ini->GetAdapterBox())));
    FImplant->setText(QString::fromStdString(Ini->GetVirtualImplant()));
    // Called last so that the implant line follows the choice just set. setCurrentIndex emits
    // currentIndexChanged only when the index actually changes.
    EnableImplant();
}

void TSettingsDialog::Apply() {
    // The base dialog applies the bound command fields first; the settings-file values follow.
    TBaseDialog::Apply();
    // The level reaches the running journal at once and, further down, the settings file.
    if (auto& J = TKordavexFactory::Journal()) J->SetLevelToWrite(FLogLevel->value());
    IHeartIni* Ini = HeartIni();
    // Without a settings interface only the journal level takes effect, and the sound hook is not
    // called.
    if (!Ini) return;
    Ini->SetLevelToWrite(FLogLevel->value());
    Ini->SetFileEntries(FFileEntries->value());
    Ini->SetPlaySound(FPlaySound->isChecked());
    Ini->SetSoundVolume(FSoundVolume->value());
    Ini->SetPreventSleep(FPreventSleep->isChecked());
    Ini->SetUseLatestFirmware(FLatestFirmware->isChecked());
    Ini->SetAdapterBox(TAdapterBoxChoice(FAdapterBox->currentData().toInt()));
    // Surrounding spaces are dropped before the implant is stored.
    Ini->SetVirtualImplant(FImplant->text().trimmed().toStdString());
    // Called after every setting is written, so the hook reads the new switch and volume.
    if (const auto& Hook = SoundSettingsAppliedHook()) Hook();
}

// ------------------------------------------------------------------ ECG Colors

TECGColorsDialog::TECGColorsDialog(QWidget* AOwner)
    : TBaseDialog(AOwner, QStringLiteral("ECG Colors"), false) {
    auto* Main = new QVBoxLayout(Body());
    Main->setContentsMargins(0, 0, 0, 0);
    auto* Box = Named(new QGroupBox(tr("Colours of the ECG chart")), tr("Colours of the ECG chart"));
    auto* Grid = new QFormLayout(Box);
    // Each row gets a button named "btnColor" plus the key's name from KECGColorDefaults; this
    // replaces the object name that Named set.
    for (int K = 0; K < KECGColorKeyCount; ++K) {
        const QString Caption = QString::fromUtf8(KColorCaptions[size_t(K)]);
        auto* B = Named(new QPushButton, Caption);
        B->setObjectName(QStringLiteral("btnColor") + QString::fromUtf8(KECGColorDefaults[K].Key));
        FButtons[size_t(K)] = B;
        Grid->addRow(Caption, B);
        connect(B, &QPushButton::clicked, this, [this, K, Caption]() {
            // The colour dialog opens on the current colour. Cancelling returns an invalid colour,
            // which changes nothing.
            const QColor C = QColorDialog::getColor(FColors[size_t(K)], this, Caption);
            if (C.isValid()) SetColor(TECGColorKey(K), C);
        });
    }
    Main->addWidget(Box);
    auto* Defaults = new QHBoxLayout;
    auto* Bright = Named(new QPushButton(tr("&Bright default")), tr("Bright default"));
    auto* Dark = Named(new QPushButton(tr("&Dark default")), tr("Dark default"));
    Defaults->addWidget(Bright);
    Defaults->addWidget(Dark);
    Main->addLayout(Defaults);
    connect(Bright, &QPushButton::clicked, this, [this]() { UseDefaults(false); });
    connect(Dark, &QPushButton::clicked, this, [this]() { UseDefaults(true); });
}

// Keeps the stored colour and its swatch in step; every colour change in this dialog goes through
// here.
void TECGColorsDialog::SetColor(TECGColorKey AKey, const QColor& AColor) {
    FColors[AKey] = AColor;
    ShowSwatch(FButtons[AKey], AColor);
}

// Sets every key from one default set, Dark or Bright, converting its BGR value; nothing is
// written until Apply.
void TECGColorsDialog::UseDefaults(bool ADark) {
    for (int K = 0; K < KECGColorKeyCount; ++K)
        SetColor(TECGColorKey(K),
                 ColorFromBGR(ADark ? KECGColorDefaults[K].Dark : KECGColorDefaults[K].Bright));
}

void TECGColorsDialog::AfterFill() {
    IHeartIni* Ini = HeartIni();
    // Without a settings interface the bright defaults are shown.
    for (int K = 0; K < KECGColorKeyCount; ++K)
        SetColor(TECGColorKey(K),
                 ColorFromBGR(Ini ? Ini->GetColor(TECGColorKey(K)) : KECGColorDefaults[K].Bright));
}

namespace {
// Works like the sound hook: it stays empty until SetECGColorsAppliedHook stores one.
std::function<void()>& ECGColorsAppliedHook() {
    static std::function<void()> Hook;
    return Hook;
}
} // namespace

void SetECGColorsAppliedHook(std::function<void()> AHook) {
    ECGColorsAppliedHook() = std::move(AHook);
}

void TECGColorsDialog::Apply() {
    IHeartIni* Ini = HeartIni();
    // Without a settings interface nothing is written and the hook is not called.
    if (!Ini) return;
    for (int K = 0; K < KECGColorKeyCount; ++K)
        Ini->SetColor(TECGColorKey(K), ColorToBGR(FColors[size_t(K)]));
    // Called after all keys are written, so the chart window reads a complete set.
    if (const auto& Hook = ECGColorsAppliedHook()) Hook();
}

// ------------------------------------------------------------------ User Buttons

QString TUserButtonsDialog::FileFilter(TUserButtonActionType AAction) {
    // Any action other than a macro gets the state-file filter.
    return AAction == ubaMacro ? QStringLiteral("Macro Files (*.kmc)")
                               : QStringLiteral("State Files (*.dat)");
}

TUserButtonsDialog::TUserButtonsDialog(QWidget* AOwner)
    : TBaseDialog(AOwner, QStringLiteral("User Buttons"), false) {
    auto* Box = Named(new QGroupBox(tr("User buttons")), tr("User buttons"));
    auto* Grid = new QGridLayout(Box);
    // Column 0 holds the button numbers, so the headings start at column 1; the empty heading sits
    // over the browse buttons.
    int Column = 1;
    for (const QString& H : {tr("Label"), tr("Action"), tr("File"), QString(), tr("Active")})
        Grid->addWidget(new QLabel(H), 0, Column++);
    // Buttons are numbered from 1 and stored at N - 1. Their grid row equals the number, because
    // row 0 holds the headings.
    for (int N = 1; N <= KButtons; ++N) {
        TRow& R = FRows[size_t(N - 1)];
        const QString Which = tr("User button %1").arg(N);
        Grid->addWidget(new QLabel(QString::number(N)), N, 0);
        R.Label = Named(new QLineEdit, Which + tr(" label"));
        R.Label->setMaxLength(40);
        R.Action = Named(new QComboBox, Which + tr(" action"));
        R.Action->addItem(tr("Load a state file"), int(ubaState));
        R.Action->addItem(tr("Run a macro"), int(ubaMacro));
        R.File = Named(new QLineEdit, Which + tr(" file"));
        R.File->setMinimumWidth(280);
        R.Browse = Named(new QPushButton(tr("...")), Which + tr(" browse"));
        R.Browse->setToolTip(tr("Choose the file"));
        R.Active = Named(new QCheckBox, Which + tr(" active"));
        Grid->addWidget(R.Label, N, 1);
        Grid->addWidget(R.Action, N, 2);
        Grid->addWidget(R.File, N, 3);
        Grid->addWidget(R.Browse, N, 4);
        Grid->addWidget(R.Active, N, 5, Qt::AlignHCenter);
        // The lambda captures the button number, not the row; Browse looks the row up again.
        connect(R.Browse, &QPushButton::clicked, this, [this, N]() { Browse(N); });
    }
    // The file column takes any extra width.
    Grid->setColumnStretch(3, 1);
    auto* L = new QVBoxLayout(Body());
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(Box);
}

void TUserButtonsDialog::Browse(int ANumber) {
    const TRow& R = Row(ANumber);
    const auto Action = TUserButtonActionType(R.Action->currentData().toInt());
    // The filter follows the action chosen at this moment, and the dialog starts at the file
    // already entered.
    const QString File = QFileDialog::getOpenFileName(this, tr("User button %1").arg(ANumber), R.File->text(),
                                                      FileFilter(Action));
    // Cancelling returns an empty name and leaves the field as it was.
    if (!File.isEmpty()) R.File->setText(File);
}

void TUserButtonsDialog::AfterFill() {
    auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false);
    for (int N = 1; N <= KButtons; ++N) {
        const TRow& R = Row(N);
        // Without the user-button interface every row is disabled and keeps its previous contents.
        for (QWidget* W :
             {static_cast<QWidget*>(R.Label), static_cast<QWidget*>(R.Action), static_cast<QWidget*>(R.File),
              static_cast<QWidget*>(R.Browse), static_cast<QWidget*>(R.Active)})
            W->setEnabled(Buttons != nullptr);
        if (!Buttons) continue;
        R.Label->setText(QString::fromStdString(Buttons->GetLabel(N)));
        const int Index = R.Action->findData(int(Buttons->GetActionType(N)));
        // A stored action that matches no item shows the first item, loading a state file.
        R.Action->setCurrentIndex(Index < 0 ? 0 : Index);
        R.File->setText(QString::fromStdString(Buttons->GetFileName(N)));
        R.Active->setChecked(Buttons->GetActive(N));
    }
}

void TUserButtonsDialog::Apply() {
    auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false);
    // Without the interface nothing is written.
    if (!Buttons) return;
    for (int N = 1; N <= KButtons; ++N) {
        const TRow& R = Row(N);
        // The label is written for every button, whether active or not.
        Buttons->SetLabel(N, R.Label->text().toStdString());
        // The file goes with an active button only, and a new action forgets it: in this order.
        Buttons->SetActive(N, R.Active->isChecked());
        // For an inactive button the stored action and file stay as they were, whatever the row
        // shows.
        if (!R.Active->isChecked()) continue;
        Buttons->SetActionType(N, TUserButtonActionType(R.Action->currentData().toInt()));
        Buttons->SetFileName(N, R.File->text().toStdString());
    }
}

void RegisterSettingsDialogs() {
    // Maps each dialog GUID to its class in the form registry.
    TFormFactory::AddInterface<TSettingsDialog>(dlgSettings);
    TFormFactory::AddInterface<TECGColorsDialog>(dlgECGColors);
    TFormFactory::AddInterface<TUserButtonsDialog>(dlgUserButtons);
}
