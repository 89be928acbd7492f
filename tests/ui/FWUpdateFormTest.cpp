// The firmware update dialog under the offscreen platform, with the real device and the virtual
// box's boot loader behind it.
#include "../usb/FirmwareFixture.h"
#include "UITestSupport.h"
#include "ui/QtDispatcher.h"
#include "ui/firmware/FWUpdateForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

class FWUpdateFormTest : public FirmwareFixture {
protected:
    std::shared_ptr<IMainThreadDispatcher> NewDispatcher() override {
        TestApp();
        return std::make_shared<TQtDispatcher>();
    }
    // Polls ADone and processes pending window events for at most 20 ms per round, until ADone
    // holds or AMs milliseconds have passed (40000 ms by default). It returns ADone's final value,
    // so a condition that turns true on the last round still counts.
    bool WaitFor(const std::function<bool()>& ADone, int AMs = 40000) {
        QElapsedTimer T;
        T.start();
        while (!ADone() && T.elapsed() < AMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return ADone();
    }
};

} // namespace

// No update file is written here, so IsUpdateAvail() is false, yet the dialog still shows its
// question text, its three buttons and its destination choices.
TEST_F(FWUpdateFormTest, ShowsTheQuestionAndItsControls) {
    TFWUpdateForm Form(Device);
    EXPECT_FALSE(Form.IsUpdateAvail());
    EXPECT_EQ(Form.windowTitle(), "Firmware Update");
    EXPECT_TRUE(Form.LogLabel()->text().startsWith("A firmware update is available."));
    EXPECT_EQ(Form.YesButton()->text(), "Yes");
    EXPECT_EQ(Form.NoButton()->text(), "No");
    EXPECT_EQ(Form.DiscardUpdateButton()->text(), "Discard update");
    // The first destination starts checked, and Destination(2) carries the caption "Bank 1".
    EXPECT_TRUE(Form.Destination(0)->isChecked());
    EXPECT_EQ(Form.Destination(2)->text(), "Bank 1");
    // Every control has a name a screen reader can tell: its caption or an accessible name.
    for (QWidget* W : Form.findChildren<QWidget*>()) {
        // Only push buttons, radio buttons, progress bars and labels are checked. Other widgets,
        // such as layouts' containers, may stay unnamed.
        if (qobject_cast<QPushButton*>(W) || qobject_cast<QRadioButton*>(W) || qobject_cast<QProgressBar*>(W) ||
            qobject_cast<QLabel*>(W)) {
            // A widget passes when either its accessible name or its "text" property is non-empty.
            // The object name is printed to identify the widget that has neither.
            EXPECT_FALSE(W->accessibleName().isEmpty() && W->property("text").toString().isEmpty())
                << W->objectName().toStdString();
        }
    }
}

// The timer expiring mid-transfer leaves the buttons disabled; afterwards "Close" and the backup.
TEST_F(FWUpdateFormTest, TimerExpiringMidTransferKeepsTheButtonsInert) {
    SetBox(600);
    // The update image is packed and placed in the Firmware200 folder under the name FWUpdA.kv3.
    // The Backup check at the end looks for that same name.
    WriteUpdateFile(TFolders::Firmware200Folder(), "FWUpdA.kv3", Packed(TestImage(KX_FIRMWARE_IMAGE_SIZE_200, 0x0305)));
    TFWUpdateForm Form(Device);
    ASSERT_TRUE(Form.IsUpdateAvail());
    Form.show();
    // Clicking Yes starts the transfer, and both answer buttons must be disabled at once, before
    // any event runs.
    Form.YesButton()->click();
    EXPECT_FALSE(Form.YesButton()->isEnabled());
    EXPECT_FALSE(Form.NoButton()->isEnabled());
    int Fired = 0;
    bool AnyEnabled = false;
    // Fires from inside the transfer, while the progress callback lets the window's events run.
    QObject::connect(Form.ProgressBar1(), &QProgressBar::valueChanged, &Form, [&](int AValue) {
        // Only the values 200 and 5000 react, so the queued action runs exactly twice, which is
        // why Fired must end at 2. singleShot(0) runs the action from the event loop rather than
        // inside the signal emission.
        if (AValue != 200 && AValue != 5000) return;
        QTimer::singleShot(0, &Form, [&] {
            ++Fired;
            EXPECT_TRUE(Form.Flow().Transferring());
            // An expiring timer and a further Yes click during the transfer must not re-enable
            // anything. AnyEnabled gathers the state of all three buttons after each attempt.
            Form.Flow().TimerExpired();
            Form.YesButton()->click();
            AnyEnabled |= Form.YesButton()->isEnabled() || Form.NoButton()->isEnabled() ||
                          Form.DiscardUpdateButton()->isEnabled();
        });
    });
    // Waits, with events running, until the flow is no longer busy. This fails if it is still busy
    // after 40 s.
    ASSERT_TRUE(WaitFor([&] { return !Form.Flow().Busy(); }));
    EXPECT_EQ(Fired, 2);
    EXPECT_FALSE(AnyEnabled);
    EXPECT_EQ(Form.LogLabel()->text(), "Firmware successfully transmitted");
    EXPECT_EQ(Form.NoButton()->text(), "Close");
    EXPECT_TRUE(Form.NoButton()->isEnabled());
    EXPECT_FALSE(Form.YesButton()->isVisible());
    // The bar's maximum of 8192 matches the 8192 update blocks that the box counted, so there is
    // one progress step per block.
    EXPECT_EQ(Form.ProgressBar1()->maximum(), 8192);
    EXPECT_EQ(Box->GetCounters().UpdateBlocks, 8192);
    // After a successful transmission, the update file is expected under Backup in the same
    // firmware folder.
    EXPECT_TRUE(std::filesystem::exists(TFolders::Firmware200Folder() + "/Backup/FWUpdA.kv3"));
    // Once the transfer ends, the No button reads "Close", and clicking it hides the dialog.
    Form.NoButton()->click();
    EXPECT_FALSE(Form.isVisible());
}
