// The dialog registry: registration by GUID (duplicates refused), windows that stay open handed
// out again, modal dialogs made, run and freed per use with their callbacks, and the registry's
// end closing what is open.
#include "ui/FormFactory.h"
#include "UITestSupport.h"
#include "interfaces/Classroom.h"
#include "ui/DialogIds.h"
#include "ui/classroom/Registration.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

constexpr TGUID KModal = TGUID::FromString("{0F0F0000-0000-4000-8000-000000000001}");
constexpr TGUID KTool = TGUID::FromString("{0F0F0000-0000-4000-8000-000000000002}");
constexpr TGUID KNone = TGUID::FromString("{0F0F0000-0000-4000-8000-000000000003}");

// What happened to the test dialogs, in order.
std::vector<std::string> GEvents;

template <bool KKeepOpen> class TTestDialog final : public QDialog, public IBaseDialog {
public:
    explicit TTestDialog(QWidget* AOwner) : QDialog(AOwner) { GEvents.push_back(Name() + " created"); }
    ~TTestDialog() override { GEvents.push_back(Name() + " freed"); }
    QDialog& Dialog() override { return *this; }
    bool KeepOpen() const override { return KKeepOpen; }
    void InitializeInterfaceLinks() override { GEvents.push_back(Name() + " links"); }
    void Initialize() override { GEvents.push_back(Name() + " initialized"); }
    void Finalize() override { GEvents.push_back(Name() + " finalized"); }
    void FinalizeInterfaceLinks() override { GEvents.push_back(Name() + " unlinked"); }
    static std::string Name() { return KKeepOpen ? "tool" : "modal"; }
};
using TModalDialog = TTestDialog<false>;
using TToolDialog = TTestDialog<true>;

class FormFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        TFormFactory::Clear();
        GEvents.clear();
        TFormFactory::AddInterface<TModalDialog>(KModal);
        TFormFactory::AddInterface<TToolDialog>(KTool);
    }
    void TearDown() override { TFormFactory::Clear(); }
    // Accepts the modal dialog once its loop runs.
    static void AcceptSoon() {
        QTimer::singleShot(0, [] {
            if (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) D->accept();
        });
    }
};

TEST_F(FormFactoryTest, RegistrationsAreByGuidAndNeverTwice) {
    EXPECT_TRUE(TFormFactory::IsRegistered(KModal));
    EXPECT_TRUE(TFormFactory::IsRegistered(KTool));
    EXPECT_FALSE(TFormFactory::IsRegistered(KNone));
    try {
        TFormFactory::AddInterface<TToolDialog>(KModal);
        ADD_FAILURE() << "a second registration of one GUID";
    } catch (const std::exception& E) {
        EXPECT_STREQ(E.what(), "Duplicates not allowed");
    }
    // Nothing to show for an unknown GUID.
    EXPECT_EQ(TFormFactory::GetForm(nullptr, KNone), nullptr);
    EXPECT_EQ(TFormFactory::Execute(nullptr, KNone), 0);
    EXPECT_EQ(TFormFactory::ExecuteModalAndFree(nullptr, KNone), 0);
    EXPECT_TRUE(GEvents.empty());
    // The program's classroom dialogs: registered once, refused the second time.
    RegisterClassroomDialogs();
    for (const TGUID& G : {IID_IConnectDBSlaveForm, dlgConnectionDetails, dlgConnectedUsers})
        EXPECT_TRUE(TFormFactory::IsRegistered(G)) << GUIDToString(G);
    EXPECT_ANY_THROW(RegisterClassroomDialogs());
    TFormFactory::Clear();
    EXPECT_FALSE(TFormFactory::IsRegistered(KModal));
    EXPECT_FALSE(TFormFactory::IsRegistered(dlgConnectionDetails));
}

TEST_F(FormFactoryTest, AModalDialogIsMadeRunAndFreedPerUse) {
    // GetForm keeps only windows that may stay open; a modal one is freed again at once.
    EXPECT_EQ(TFormFactory::GetForm(nullptr, KModal), nullptr);
    EXPECT_EQ(GEvents, (std::vector<std::string>{"modal created", "modal freed"}));
    GEvents.clear();
    std::vector<std::string> Calls;
    AcceptSoon();
    const int Result = TFormFactory::Execute(
        nullptr, KModal, [&](QDialog&) { Calls.push_back("init"); },
        [&](QDialog&) { Calls.push_back("finalize"); });
    EXPECT_EQ(Result, int(QDialog::Accepted));
    EXPECT_EQ(Calls, (std::vector<std::string>{"init", "finalize"}));
    // Made, linked and initialised before it shows; finalised, unlinked and freed after it closed.
    EXPECT_EQ(GEvents, (std::vector<std::string>{"modal created", "modal freed", "modal created",
                                                 "modal links", "modal initialized", "modal finalized",
                                                 "modal unlinked", "modal freed"}));
    EXPECT_EQ(TFormFactory::GetAvailableForm(KModal), nullptr);
}

TEST_F(FormFactoryTest, AWindowThatStaysOpenIsHandedOutAgainUntilItCloses) {
    IBaseDialog* First = TFormFactory::GetForm(nullptr, KTool);
    ASSERT_TRUE(First);
    EXPECT_EQ(TFormFactory::GetForm(nullptr, KTool), First);
    EXPECT_EQ(TFormFactory::GetAvailableForm(KTool), First);
    EXPECT_EQ(GEvents, (std::vector<std::string>{"tool created", "tool links", "tool initialized"}));
    // Execute shows it without a modal loop.
    EXPECT_EQ(TFormFactory::Execute(nullptr, KTool), 0);
    EXPECT_TRUE(First->Dialog().isVisible());
    // Closed for good: forgotten at once, freed a turn later.
    TFormFactory::Remove(First);
    EXPECT_EQ(TFormFactory::GetAvailableForm(KTool), nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GEvents.back(), "tool freed");
    // The next one is new; the registry's end finalises and frees it.
    GEvents.clear();
    ASSERT_TRUE(TFormFactory::GetForm(nullptr, KTool));
    TFormFactory::FreeInterfaces();
    EXPECT_EQ(GEvents, (std::vector<std::string>{"tool created", "tool links", "tool initialized",
                                                 "tool finalized", "tool unlinked", "tool freed"}));
    EXPECT_EQ(TFormFactory::GetAvailableForm(KTool), nullptr);
    EXPECT_TRUE(TFormFactory::IsRegistered(KTool)) << "registrations outlive the open windows";
}

} // namespace

namespace {

// A window that stays open is a child of its owner (the main window): freed with the owner, it
// is forgotten by the registry, never freed twice, also when it was closed just before.
TEST_F(FormFactoryTest, AWindowFreedWithItsOwnerIsForgotten) {
    for (bool CloseFirst : {false, true}) {
        SCOPED_TRACE(CloseFirst ? "closed, then the owner freed" : "the owner freed");
        GEvents.clear();
        auto* Owner = new QWidget;
        IBaseDialog* Tool = TFormFactory::GetForm(Owner, KTool);
        ASSERT_TRUE(Tool);
        if (CloseFirst) TFormFactory::Remove(Tool);
        delete Owner;
        EXPECT_EQ(TFormFactory::GetAvailableForm(KTool), nullptr);
        QCoreApplication::sendPostedEvents();
        TFormFactory::FreeInterfaces();
        EXPECT_EQ(std::count(GEvents.begin(), GEvents.end(), std::string("tool freed")), 1);
    }
}

} // namespace
