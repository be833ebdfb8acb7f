// The deterministic elementary functions: close to the C library's, and
// exact where the value is known.
#include <gtest/gtest.h>

#include <cmath>

#include "compose/det_math.h"

namespace {

// Differences are relative above magnitude 1 and absolute below it, so a sine or logarithm near
// zero isn't judged against a tiny divisor: 0.0010001 for 0.001 counts as 1e-7, not 1e-4.
double relative_error(double got, double want)
{
    double scale = std::fabs(want) > 1 ? std::fabs(want) : 1;
    return std::fabs(got - want) / scale;
}

TEST(DetMath, AgreesWithTheLibraryOverTheRangesUsed)
{
    double worst = 0;
    for (double x = -20; x < 20; x += 0.0137) {
        worst = std::fmax(worst, relative_error(det_sin(x), std::sin(x)));
        worst = std::fmax(worst, relative_error(det_cos(x), std::cos(x)));
        worst = std::fmax(worst, relative_error(det_exp2(x), std::exp2(x)));
        worst = std::fmax(worst, relative_error(det_atan2(x, 1.3), std::atan2(x, 1.3)));
        worst = std::fmax(worst, relative_error(det_atan2(-1.1, x), std::atan2(-1.1, x)));
    }
    // Multiplying by 1.07 gives about 34 samples per decade, so small and large arguments weigh
    // alike.
    for (double x = 1e-10; x < 1e6; x *= 1.07) {
        worst = std::fmax(worst, relative_error(det_log2(x), std::log2(x)));
        worst = std::fmax(worst, relative_error(det_pow(x, 0.45), std::pow(x, 0.45)));
    }
    EXPECT_LT(worst, 1e-13);
}

TEST(DetMath, KnownValuesAndEdges)
{
    EXPECT_EQ(det_exp2(10), 1024.0);
    EXPECT_EQ(det_pow(0, 0), 1.0);
    EXPECT_EQ(det_pow(0, 2), 0.0);
    EXPECT_EQ(det_pow(-1, 0.5), 0.0);
    EXPECT_EQ(det_sqrt(-4), 0.0);
    EXPECT_EQ(det_atan2(0, 0), 0.0);
    EXPECT_EQ(det_floor(-2.5), -3.0);
    // Halves go away from zero; floor(x + 0.5) would give -2 here.
    EXPECT_EQ(det_round(-2.5), -3.0);
    EXPECT_EQ(det_round(2.4999), 2.0);
    EXPECT_EQ(det_clamp_round(NAN, 0, 255), 0);
    EXPECT_EQ(det_clamp_round(300.2, 0, 255), 255);
    EXPECT_EQ(det_clamp_round(127.5, 0, 255), 128);
    // Finite, and below the logarithm of the smallest positive double, 2^-1074.
    EXPECT_EQ(det_log2(0), -1100.0);
    // Below 2^-1022 the result is subnormal and must not be flushed to zero.
    EXPECT_GT(det_exp2(-1070), 0.0);
}

}  // namespace
