// The dialogs over the settings files: Settings shows and writes the options of
// "KordavexIII.ini" (the live ones through their commands), ECG Colors the chart's colours with
// both default sets, User Buttons the four buttons of "UserButton.ini"; Ok writes, Cancel not.
#include "ui/dialogs/SettingsDialogs.h"
#include "DialogTestSupport.h"
#include "commands/HeartIni.h"
#include "core/Factory.h"
#include "ui/DialogIds.h"
#include "ui/ecg/ECGForm.h"
#include "ui/main/MainForm.h"
#include "ui/main/SettingsColors.h"
#include "ui/sound/SoundModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <fstream>

namespace {

// Each test gets a fresh THeartIni on the data root's settings file. HeartIniSlot() points at it
// during the test and is emptied before the object is freed, so the slot never holds a dead
// pointer.
class SettingsDialogsTest : public DialogTest {
protected:
    std::unique_ptr<THeartIni> Ini;
    void SetUp() override {
        DialogTest::SetUp();
        Ini = std::make_unique<THeartIni>(DataRoot / "KordavexIII.ini");
        HeartIniSlot() = Ini.get();
    }
    void TearDown() override {
        HeartIniSlot() = nullptr;
        Ini.reset();
        DialogTest::TearDown();
    }
    // Builds a parentless dialog, links it to the registry and fills it with Prepare. A failed
    // Prepare is recorded, but the dialog is still returned so the later checks run.
    template <class D> std::unique_ptr<D> Prepared() {
        auto Dialog = std::make_unique<D>(nullptr);
        Dialog->InitializeInterfaceLinks();
        EXPECT_TRUE(Dialog->Prepare());
        return Dialog;
    }
};

// The same edits run twice, Cancel first. Because Cancel must leave the file untouched, the Ok
// pass starts from the original values: abcVirtual, EMI index 0 and log level 0.
TEST_F(SettingsDialogsTest, SettingsShowsTheFileAndOkWritesItAndTheLiveOptions) {
    Ini->SetAdapterBox(abcVirtual);
    Ini->SetVirtualImplant("ddd,rate=60");
    Ini->SetPreventSleep(true);
    for (bool Ok : {false, true}) {
        SCOPED_TRACE(Ok ? "Ok" : "Cancel");
        auto Dialog = Prepared<TSettingsDialog>();
        EXPECT_EQ(Dialog->AdapterBox()->currentData().toInt(), int(abcVirtual));
        EXPECT_EQ(Dialog->VirtualImplant()->text(), QStringLiteral("ddd,rate=60"));
        // The implant field is enabled only while the virtual adapter is chosen; switching to
        // abcNone disables it at once.
        EXPECT_TRUE(Dialog->VirtualImplant()->isEnabled());
        auto* Emi = qobject_cast<QComboBox*>(Dialog->BoundWidget("EMIFrequency"));
        auto* Compatible = qobject_cast<QCheckBox*>(Dialog->BoundWidget("OnlyCompatibleDeviceTypes"));
        ASSERT_TRUE(Emi && Compatible);
        EXPECT_EQ(Emi->currentIndex(), IntValue("EMIFrequency"));
        Emi->setCurrentIndex(1);
        Dialog->AdapterBox()->setCurrentIndex(Dialog->AdapterBox()->findData(int(abcNone)));
        EXPECT_FALSE(Dialog->VirtualImplant()->isEnabled());
        Dialog->LogLevel()->setValue(3);
        Dialog->show();
        (Ok ? Dialog->OkButton() : Dialog->CancelButton())->click();
        EXPECT_EQ(Ini->GetAdapterBox(), Ok ? abcNone : abcVirtual);
        EXPECT_EQ(IntValue("EMIFrequency"), Ok ? 1 : 0);
        // Log level 3 must reach both the file and the registry's journal; Cancel leaves both at
        // 0.
        EXPECT_EQ(Ini->GetLevelToWrite(), Ok ? 3 : 0);
        EXPECT_EQ(TKordavexFactory::Journal()->GetLevelToWrite(), Ok ? 3 : 0);
        // The dialog never touches PreventSleep, so both passes keep it true.
        EXPECT_TRUE(Ini->GetPreventSleep());
    }
}

TEST_F(SettingsDialogsTest, ECGColorsOffersBothDefaultSetsAndOkStoresThem) {
    Ini->SetColor(eckBackGround, 0x123456);
    auto Dialog = Prepared<TECGColorsDialog>();
    // ColorToBGR turns the dialog's QColor back into the file's form, so that it can be compared
    // with 0x123456.
    EXPECT_EQ(ColorToBGR(Dialog->Color(eckBackGround)), 0x123456u);
    // UseDefaults(true) picks the dark set (see the ColorDefDark loop below). Reject must still
    // leave the file's 0x123456 in place.
    Dialog->UseDefaults(true);
    Dialog->reject();
    EXPECT_EQ(Ini->GetColor(eckBackGround), 0x123456u) << "Cancel keeps the file";
    Dialog = Prepared<TECGColorsDialog>();
    Dialog->UseDefaults(true);
    Dialog->accept();
    for (int K = 0; K < KECGColorKeyCount; ++K)
        EXPECT_EQ(Ini->GetColor(TECGColorKey(K)), THeartIni::ColorDefDark(TECGColorKey(K))) << K;
    Dialog = Prepared<TECGColorsDialog>();
    // UseDefaults(false) picks the bright set, whose background is 0xFFFFFF. The custom colour has
    // red 0x11, green 0x22 and blue 0x33, so it is stored as 0x332211.
    Dialog->UseDefaults(false);
    Dialog->SetColor(eckCursorLeft, QColor(0x11, 0x22, 0x33));
    Dialog->accept();
    EXPECT_EQ(Ini->GetColor(eckBackGround), 0xFFFFFFu);
    EXPECT_EQ(Ini->GetColor(eckCursorLeft), 0x332211u) << "stored as 0x00BBGGRR";
    // Every colour button must carry an accessible name.
    for (int K = 0; K < KECGColorKeyCount; ++K)
        EXPECT_FALSE(Dialog->ColorButton(TECGColorKey(K))->accessibleName().isEmpty());
}

// The main window's chart takes the colours the dialog applied at once, not at the next start.
TEST_F(SettingsDialogsTest, AppliedECGColorsRecolourTheWindowsChart) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    TECGDrawing& Chart = Form.ECGForm().Chart();
    // The chart starts on white; accepting the dark set must turn it black without rebuilding the
    // form.
    ASSERT_EQ(Chart.GetBackGroundColor(), FColorRGB(255, 255, 255)) << "the bright default";
    auto Dialog = Prepared<TECGColorsDialog>();
    Dialog->UseDefaults(true);
    Dialog->accept();
    EXPECT_EQ(Chart.GetBackGroundColor(), FColorRGB(0, 0, 0));
}

// The window's sounds start with the file's switch and volume and take the dialog's at once;
// Cancel changes neither.
TEST_F(SettingsDialogsTest, SoundSwitchAndVolumeReachTheRunningSounds) {
    // A file volume of 40 shows as 0.4 on the sounds module, and 75 as 0.75: the percentage
    // divided by 100.
    Ini->SetSoundVolume(40);
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    // The file's play switch is not set in this test, and the sounds start silent.
    EXPECT_FALSE(Form.Sounds().GetPlaySound());
    EXPECT_DOUBLE_EQ(Form.Sounds().GetVolume(), 0.4);
    for (bool Ok : {false, true}) {
        SCOPED_TRACE(Ok ? "Ok" : "Cancel");
        auto Dialog = Prepared<TSettingsDialog>();
        EXPECT_EQ(Dialog->SoundVolume()->value(), 40);
        EXPECT_EQ(Dialog->SoundVolume()->accessibleName(), QStringLiteral("Sound volume"));
        EXPECT_TRUE(Dialog->SoundVolume()->isEnabled());
        Dialog->PlaySound()->setChecked(true);
        Dialog->SoundVolume()->setValue(75);
        Dialog->show();
        (Ok ? Dialog->OkButton() : Dialog->CancelButton())->click();
        // The Ok pass leaves the loop, so the checks after it judge the Ok result; the Cancel pass
        // checks below that nothing changed.
        if (Ok) break;
        EXPECT_FALSE(Form.Sounds().GetPlaySound());
        EXPECT_DOUBLE_EQ(Form.Sounds().GetVolume(), 0.4);
        EXPECT_EQ(Ini->GetSoundVolume(), 40);
    }
    EXPECT_TRUE(Form.Sounds().GetPlaySound());
    EXPECT_DOUBLE_EQ(Form.Sounds().GetVolume(), 0.75);
    EXPECT_EQ(Ini->GetSoundVolume(), 75);
    EXPECT_TRUE(Ini->GetPlaySound());
    // The window's end keeps what the dialog chose.
    Form.Finalize();
    EXPECT_EQ(Ini->GetSoundVolume(), 75);
    EXPECT_TRUE(Ini->GetPlaySound());
}

TEST_F(SettingsDialogsTest, UserButtonsEditLabelActionFileAndActive) {
    auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>();
    ASSERT_TRUE(Buttons);
    EXPECT_EQ(TUserButtonsDialog::FileFilter(ubaState), QStringLiteral("State Files (*.dat)"));
    EXPECT_EQ(TUserButtonsDialog::FileFilter(ubaMacro), QStringLiteral("Macro Files (*.kmc)"));
    // A button's file must exist to count.
    const QString Lesson = QString::fromStdString((DataRoot / "lesson.kmc").string());
    std::ofstream(Lesson.toStdString()) << "begin end.\n";
    // Row 2 gets the same edits twice. Reject must leave the stored label as it was; accept stores
    // the label, the macro action, the file path and the active flag.
    auto Dialog = Prepared<TUserButtonsDialog>();
    EXPECT_EQ(Dialog->Row(2).Label->text().toStdString(), Buttons->GetLabel(2));
    Dialog->Row(2).Label->setText(QStringLiteral("Pacing lesson"));
    Dialog->Row(2).Action->setCurrentIndex(Dialog->Row(2).Action->findData(int(ubaMacro)));
    Dialog->Row(2).File->setText(Lesson);
    Dialog->Row(2).Active->setChecked(true);
    Dialog->reject();
    EXPECT_NE(Buttons->GetLabel(2), "Pacing lesson");
    Dialog = Prepared<TUserButtonsDialog>();
    Dialog->Row(2).Label->setText(QStringLiteral("Pacing lesson"));
    Dialog->Row(2).Action->setCurrentIndex(Dialog->Row(2).Action->findData(int(ubaMacro)));
    Dialog->Row(2).File->setText(Lesson);
    Dialog->Row(2).Active->setChecked(true);
    Dialog->accept();
    EXPECT_EQ(Buttons->GetLabel(2), "Pacing lesson");
    EXPECT_EQ(Buttons->GetActionType(2), ubaMacro);
    EXPECT_EQ(Buttons->GetFileName(2), Lesson.toStdString());
    EXPECT_TRUE(Buttons->GetActive(2));
    // Shown again: what was stored.
    Dialog = Prepared<TUserButtonsDialog>();
    EXPECT_EQ(Dialog->Row(2).Label->text(), QStringLiteral("Pacing lesson"));
    EXPECT_TRUE(Dialog->Row(2).Active->isChecked());
}

} // namespace
