/*
 * Tests the seeded random source: equal seeds give equal sequences, results stay in their ranges,
 * and the process-wide accessor returns one shared instance.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int64_t> Draw(TRandom& R, int N) {
    std::vector<int64_t> V;
    for (int I = 0; I < N; ++I)
        V.push_back(R.NextInt(1000));
    return V;
}

TEST(RandomTest, SameSeedSameRun) {
    TRandom A(42), B(7);
    B.SetSeed(42);
    EXPECT_EQ(Draw(A, 100), Draw(B, 100));
    EXPECT_EQ(A.GetSeed(), 42u);
    TRandom C(43);
    A.SetSeed(42);
    EXPECT_NE(Draw(A, 100), Draw(C, 100));
}

TEST(RandomTest, Ranges) {
    TRandom R(1);
    // A bound of zero or below yields 0.
    EXPECT_EQ(R.NextInt(0), 0);
    EXPECT_EQ(R.NextInt(-5), 0);
    for (int I = 0; I < 1000; ++I) {
        const double D = R.NextDouble();
        EXPECT_GE(D, 0.0);
        EXPECT_LT(D, 1.0);
        const int64_t V = R.NextInRange(5, -3); // bounds in either order
        EXPECT_GE(V, -3);
        EXPECT_LE(V, 5);
    }
    EXPECT_FALSE(R.Chance(0.0));
    EXPECT_TRUE(R.Chance(1.0));
}

TEST(RandomTest, OneSourceForTheProcess) {
    // Reseeding the shared instance with 99 must make it draw what a fresh TRandom(99) draws.
    KordavexRandom().SetSeed(99);
    TRandom Expected(99);
    EXPECT_EQ(KordavexRandom().NextInt(1'000'000), Expected.NextInt(1'000'000));
    EXPECT_EQ(&KordavexRandom(), &KordavexRandom());
}

} // namespace
