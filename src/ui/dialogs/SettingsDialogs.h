#pragma once
// The dialogs over the settings files rather than commands: Settings (the options of
// "KordavexIII.ini", the live ones through their commands, and the adapter-box choice), ECG
// Colors (the chart's colours with the bright and dark default sets) and User Buttons (label,
// action, file and active flag of the four buttons of "UserButton.ini"). All modal; Ok applies.
#include "BaseDialog.h"
#include "interfaces/Settings.h"

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Called on the main thread after the Settings dialog wrote the sound switch and volume: the
// sounds take them at once.
void SetSoundSettingsAppliedHook(std::function<void()> AHook);

class TSettingsDialog final : public TBaseDialog {
public:
    explicit TSettingsDialog(QWidget* AOwner);
    void Apply() override;
    QSpinBox* LogLevel() const { return FLogLevel; }
    QComboBox* AdapterBox() const { return FAdapterBox; }
    QLineEdit* VirtualImplant() const { return FImplant; }
    QCheckBox* PlaySound() const { return FPlaySound; }
    QSpinBox* SoundVolume() const { return FSoundVolume; }

protected:
    void AfterFill() override;

private:
    QSpinBox* FLogLevel;
    QSpinBox* FFileEntries;
    QCheckBox* FPlaySound;
    QSpinBox* FSoundVolume;
    QCheckBox* FPreventSleep;
    QCheckBox* FLatestFirmware;
    QComboBox* FAdapterBox;
    QLineEdit* FImplant;
    void EnableImplant();
};

// Called on the main thread after the ECG Colors dialog wrote the colours to the settings file:
// the window that draws the chart takes them at once.
void SetECGColorsAppliedHook(std::function<void()> AHook);

class TECGColorsDialog final : public TBaseDialog {
public:
    explicit TECGColorsDialog(QWidget* AOwner);
    void Apply() override;
    QColor Color(TECGColorKey AKey) const { return FColors[AKey]; }
    void SetColor(TECGColorKey AKey, const QColor& AColor);
    QPushButton* ColorButton(TECGColorKey AKey) const { return FButtons[AKey]; }
    // The two default sets.
    void UseDefaults(bool ADark);

protected:
    void AfterFill() override;

private:
    std::array<QColor, KECGColorKeyCount> FColors;
    std::array<QPushButton*, KECGColorKeyCount> FButtons{};
};

class TUserButtonsDialog final : public TBaseDialog {
public:
    static constexpr int KButtons = 4;
    explicit TUserButtonsDialog(QWidget* AOwner);
    void Apply() override;
    struct TRow {
        QLineEdit* Label;
        QComboBox* Action;
        QLineEdit* File;
        QPushButton* Browse;
        QCheckBox* Active;
    };
    const TRow& Row(int ANumber) const { return FRows[size_t(ANumber - 1)]; }
    // The open-file filter of an action ("State Files|*.dat" or "Macro Files|*.kmc").
    static QString FileFilter(TUserButtonActionType AAction);

protected:
    void AfterFill() override;

private:
    std::array<TRow, KButtons> FRows{};
    void Browse(int ANumber);
};

void RegisterSettingsDialogs();
