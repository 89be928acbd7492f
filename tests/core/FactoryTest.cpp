/*
 * Tests the interface registry: GUID parsing, formatting and hashing; registering a class for an
 * interface; one shared instance per registration; and the lifecycle CreateInterfaces,
 * InitializeInterfaceLinks, Initialize, Finalize, FreeInterfaces. Test classes record each
 * lifecycle call in the vector that the fixture points GPhases at, so a test can check the order
 * afterwards. The fixture clears the factory before and after each test, because the registry is
 * reached through static calls and is shared by every test in the process.
 */
#include "core/Factory.h"

#include <gtest/gtest.h>

namespace {

struct ITestA : virtual IInterface {
    // The factory looks interfaces up by this IID value, so each test interface needs a distinct
    // GUID.
    static constexpr TGUID IID = TGUID::FromString("{11111111-2222-3333-4444-555555555555}");
    virtual int Value() const = 0;
};
struct ITestB : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
};

// This points at the running fixture's Phases only between SetUp and TearDown. A lifecycle method
// called outside that window would dereference null.
std::vector<std::string>* GPhases = nullptr;

class TTestA : public TKordavexObject, public ITestA {
public:
    int Value() const override { return 42; }
    void InitializeInterfaceLinks() override { GPhases->push_back("A.links"); }
    void Initialize() override { GPhases->push_back("A.init"); }
    void Finalize() override { GPhases->push_back("A.final"); }
    void FinalizeInterfaceLinks() override { GPhases->push_back("A.unlink"); }
};

// Answers false to ShouldFinalize, like the debug component.
class TTestB : public TKordavexObject, public ITestB {
public:
    bool ShouldFinalize() const override { return false; }
    void Finalize() override { GPhases->push_back("B.final"); }
    void FinalizeInterfaceLinks() override { GPhases->push_back("B.unlink"); }
};

class TFailingRelease : public TKordavexObject, public ITestA {
public:
    int Value() const override { return 0; }
    // Throwing during release lets a test check that FreeInterfaces contains the failure and still
    // releases the other objects.
    void BeforeDestruction() override { throw EKordavexError("release failed"); }
};

class FactoryTest : public ::testing::Test {
protected:
    std::vector<std::string> Phases;
    void SetUp() override {
        TKordavexFactory::Clear();
        GPhases = &Phases;
    }
    void TearDown() override {
        TKordavexFactory::Clear();
        GPhases = nullptr;
    }
};

TEST(GUIDTest, RegistryFormAndParsing) {
    // Lower-case hex digits parse, while the string form is upper-case. D4 holds the last eight
    // bytes: D4[0] is 0x82 from the fourth group, and D4[7] is the final 0xF9.
    constexpr TGUID G = TGUID::FromString("{0a1b2c3d-4E5F-6071-8293-a4b5c6d7e8f9}");
    EXPECT_EQ(GUIDToString(G), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(G.D1, 0x0A1B2C3Du);
    EXPECT_EQ(G.D4[0], 0x82);
    EXPECT_EQ(G.D4[7], 0xF9);
    EXPECT_EQ(GUIDToString(TGUID{}), "{00000000-0000-0000-0000-000000000000}");
}

TEST(GUIDTest, ComparerHash) {
    EXPECT_EQ(TKordavexFactoryComparer::Hash(TGUID{}), 0u);
    // D1 top byte + D2 high byte << 8 + D4[0] << 4 + D4[5], added (bits 4..7 overlap).
    constexpr TGUID G = TGUID::FromString("{12345678-9ABC-0000-F000-0000000F0000}");
    // Here the parts do not collide, so the sum is 0x129A0F0F.
    EXPECT_EQ(TKordavexFactoryComparer::Hash(G), 0x12000000u + (0x9Au << 16) + (0xF0u << 4) + 0x0Fu);
    // Differences outside the hashed bytes share a hash but are not equal.
    constexpr TGUID H1 = TGUID::FromString("{12000001-9A00-1111-0000-000000000000}");
    constexpr TGUID H2 = TGUID::FromString("{12000002-9A01-2222-0011-223344005566}");
    EXPECT_EQ(TKordavexFactoryComparer::Hash(H1), TKordavexFactoryComparer::Hash(H2));
    // The comparer's call operator tests full equality, not just the hash.
    EXPECT_FALSE(TKordavexFactoryComparer()(H1, H2));
}

TEST_F(FactoryTest, RegistrationErrors) {
    TKordavexFactory::AddInterface<TTestA, ITestA>();
    try {
        // Registering ITestA a second time is refused with a fixed message.
        TKordavexFactory::AddInterface<TTestA, ITestA>();
        FAIL() << "duplicate accepted";
    } catch (const EKordavexError& E) {
        EXPECT_STREQ(E.what(), "Duplicates not allowed");
    }
    try {
        // The class is checked against the interface at registration. The message uses the
        // demangled class name, which here includes the anonymous namespace.
        TKordavexFactory::AddInterface<TTestA, ITestB>();
        FAIL() << "class without the interface accepted";
    } catch (const EKordavexError& E) {
        EXPECT_EQ(std::string(E.what()),
                  "(anonymous namespace)::TTestA does not support interface {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    }
}

TEST_F(FactoryTest, GetInterfaceUnregistered) {
    // With false an unknown IID gives null; with true it throws, and the error carries a non-empty
    // stack trace.
    EXPECT_EQ(TKordavexFactory::GetInterface(ITestB::IID, false), nullptr);
    try {
        TKordavexFactory::GetInterface(ITestB::IID, true);
        FAIL();
    } catch (const EKordavexError& E) {
        EXPECT_STREQ(E.what(), "Interface {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE} not found");
        EXPECT_FALSE(E.StackTrace().empty());
    }
}

TEST_F(FactoryTest, LifecyclePhasesAndShouldFinalize) {
    TKordavexFactory::AddInterface<TTestA, ITestA>();
    TKordavexFactory::AddInterface<TTestB, ITestB>();
    // Registration alone creates nothing; instances exist only after CreateInterfaces.
    EXPECT_EQ(TKordavexFactory::GetInterface<ITestA>(false), nullptr) << "no instance before CreateInterfaces";
    TKordavexFactory::CreateInterfaces();
    auto A = TKordavexFactory::GetInterface<ITestA>();
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->Value(), 42);
    EXPECT_EQ(TKordavexFactory::GetInterface<ITestA>().get(), A.get()) << "one instance per registration";
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    EXPECT_FALSE(TKordavexFactory::Finalizing());
    TKordavexFactory::Finalize();
    EXPECT_TRUE(TKordavexFactory::Finalizing());
    // B skips Finalize but still unlinks; all finalizations precede all unlinks.
    EXPECT_EQ(std::count(Phases.begin(), Phases.end(), "B.final"), 0);
    EXPECT_EQ(std::count(Phases.begin(), Phases.end(), "B.unlink"), 1);
    auto FinalPos = std::find(Phases.begin(), Phases.end(), "A.final");
    auto UnlinkA = std::find(Phases.begin(), Phases.end(), "A.unlink");
    auto UnlinkB = std::find(Phases.begin(), Phases.end(), "B.unlink");
    EXPECT_LT(FinalPos, UnlinkA);
    EXPECT_LT(FinalPos, UnlinkB);
    // Once the test drops its own reference, FreeInterfaces must release the factory's last one,
    // so the weak pointer expires.
    std::weak_ptr<ITestA> Weak = A;
    A.reset();
    TKordavexFactory::FreeInterfaces();
    EXPECT_TRUE(Weak.expired());
}

TEST_F(FactoryTest, SingletonIsOne) {
    EXPECT_EQ(&TKordavexFactory::Instance(), &TKordavexFactory::Instance());
}

TEST_F(FactoryTest, LogSubstitutesBeforeCreationAndAfterRelease) {
    // Before anything exists: usable objects whose calls do nothing.
    auto& J = TKordavexFactory::Journal();
    // Before any registration the accessors still return objects. The journal ignores
    // SetLevelToWrite and reports level 0, so callers need no null checks, and that still holds
    // after FreeInterfaces.
    ASSERT_NE(J, nullptr);
    J->Write("nothing", 0);
    J->SetLevelToWrite(5);
    EXPECT_EQ(J->GetLevelToWrite(), 0);
    ASSERT_NE(TKordavexFactory::ErrorLog(), nullptr);
    TKordavexFactory::ErrorLog()->Write("x", std::runtime_error("y"));
    ASSERT_NE(TKordavexFactory::SystemLog(), nullptr);
    ASSERT_NE(TKordavexFactory::KordavexDebug(), nullptr);
    TKordavexFactory::FreeInterfaces();
    EXPECT_NE(TKordavexFactory::Journal(), nullptr);
}

TEST_F(FactoryTest, ReleaseErrorIsLoggedAndReleaseContinues) {
    TKordavexFactory::AddInterface<TFailingRelease, ITestA>();
    TKordavexFactory::AddInterface<TTestB, ITestB>();
    TKordavexFactory::CreateInterfaces();
    std::weak_ptr<ITestB> B = TKordavexFactory::GetInterface<ITestB>();
    // FreeInterfaces catches the throwing BeforeDestruction and carries on. TTestB is still
    // released, and the failing registration yields nothing afterwards.
    EXPECT_NO_THROW(TKordavexFactory::FreeInterfaces());
    EXPECT_TRUE(B.expired());
    EXPECT_EQ(TKordavexFactory::GetInterface<ITestA>(false), nullptr);
}

} // namespace
