// Elementary functions from the four operations and the square root: range
// reduction, then a short series. Bit patterns are taken apart with memcpy.
#include "compose/det_math.h"

#include <cstring>

namespace {

const double ln2 = 0.69314718055994530942;
const double sqrt2 = 1.41421356237309504880;

uint64_t bits_of(double x)
{
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

double from_bits(uint64_t b)
{
    double x;
    memcpy(&x, &b, sizeof x);
    return x;
}

// 2^n for n in -1022 .. 1023.
double power_of_two(int32_t n)
{
    return from_bits((uint64_t)(n + 1023) << 52);
}

// e^t for |t| <= 0.35: the Taylor series to t^15.
double exp_small(double t)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 15; k++) {
        term = term * t / k;
        sum += term;
    }
    return sum;
}

// ln(m) for m in [sqrt(1/2), sqrt(2)): 2 atanh((m - 1) / (m + 1)).
double log_near_one(double m)
{
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s, power = s, sum = 0.0;
    for (int k = 1; k <= 23; k += 2) {
        sum += power / k;
        power *= s2;
    }
    return 2.0 * sum;
}

// sin and cos of |r| <= pi/4, Taylor series to r^19.
double sin_small(double r)
{
    double r2 = r * r, term = r, sum = r;
    for (int k = 2; k <= 18; k += 2) {
        term = -term * r2 / (k * (k + 1));
        sum += term;
    }
    return sum;
}

double cos_small(double r)
{
    double r2 = r * r, term = 1.0, sum = 1.0;
    for (int k = 1; k <= 19; k += 2) {
        term = -term * r2 / (k * (k + 1));
        sum += term;
    }
    return sum;
}

// atan(w) for |w| <= tan(pi/8): the series to w^41.
double atan_small(double w)
{
    double w2 = w * w, power = w, sum = 0.0;
    for (int k = 1; k <= 41; k += 2) {
        sum += (k % 4 == 1 ? power : -power) / k;
        power *= w2;
    }
    return sum;
}

double atan_of(double z)
{
    const double tan_pi_8 = 0.41421356237309504880;
    bool negative = z < 0;
    if (negative)
        z = -z;
    double angle;
    if (z > 1.0 / tan_pi_8)
        angle = det_pi / 2 - atan_small(1.0 / z) ;
    else if (z > 1.0)
        angle = det_pi / 2 - (det_pi / 4 + atan_small((1.0 / z - 1.0) / (1.0 / z + 1.0)));
    else if (z > tan_pi_8)
        angle = det_pi / 4 + atan_small((z - 1.0) / (z + 1.0));
    else
        angle = atan_small(z);
    return negative ? -angle : angle;
}

}  // namespace

double det_sqrt(double x)
{
    // The square root is one of the operations IEEE 754 rounds exactly.
    return x > 0 ? __builtin_sqrt(x) : 0.0;
}

double det_floor(double x)
{
    // From 2^52 on every double is a whole number.
    if (!(x > -4503599627370496.0 && x < 4503599627370496.0))
        return x;
    double t = (double)(int64_t)x;
    return t > x ? t - 1.0 : t;
}

double det_round(double x)
{
    return x < 0 ? -det_floor(-x + 0.5) : det_floor(x + 0.5);
}

double det_exp2(double x)
{
    if (!(x > -1074.0))
        return 0.0;
    if (x > 1023.0)
        return 1e308;
    double n = det_floor(x);
    double f = x - n;           // [0, 1): 2^f = sqrt(2) 2^(f - 1/2)
    double value = sqrt2 * exp_small((f - 0.5) * ln2);
    int32_t e = (int32_t)n;
    // Below the normal range the power of two goes in two steps.
    if (e < -1022)
        return value * power_of_two(e + 60) * power_of_two(-60);
    return value * power_of_two(e);
}

double det_log2(double x)
{
    if (!(x > 0))
        return -1100.0;
    int32_t extra = 0;
    if (x < 2.2250738585072014e-308) {     // subnormal: scale into the normal range
        x *= power_of_two(54);
        extra = -54;
    }
    uint64_t b = bits_of(x);
    int32_t e = (int32_t)((b >> 52) & 0x7FF) - 1023;
    double m = from_bits((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);   // [1, 2)
    if (m > sqrt2) {
        m *= 0.5;
        e += 1;
    }
    return (double)(e + extra) + log_near_one(m) / ln2;
}

double det_pow(double x, double y)
{
    if (y == 0)
        return 1.0;
    if (!(x > 0))
        return x == 0 && y > 0 ? 0.0 : x == 0 ? 1e308 : 0.0;
    if (x == 1.0)
        return 1.0;
    return det_exp2(y * det_log2(x));
}

double det_exp(double x)
{
    return det_exp2(x / ln2);
}

double det_log(double x)
{
    return det_log2(x) * ln2;
}

double det_sin(double x)
{
    // x = k pi/2 + r, with pi/2 in two parts so that r keeps its bits.
    const double half_pi_high = 1.57079632673412561417;
    const double half_pi_low = 6.07710050650619224932e-11;
    if (!(x > -1e9 && x < 1e9))
        return 0.0;
    double k = det_round(x / (det_pi / 2));
    double r = (x - k * half_pi_high) - k * half_pi_low;
    int64_t quadrant = (int64_t)k & 3;
    switch (quadrant) {
    case 0: return sin_small(r);
    case 1: return cos_small(r);
    case 2: return -sin_small(r);
    default: return -cos_small(r);
    }
}

double det_cos(double x)
{
    return det_sin(x + det_pi / 2);
}

double det_atan2(double y, double x)
{
    if (x == 0 && y == 0)
        return 0.0;
    if (x == 0)
        return y > 0 ? det_pi / 2 : -det_pi / 2;
    double a = atan_of(y / x);
    if (x > 0)
        return a;
    return y >= 0 ? a + det_pi : a - det_pi;
}

int32_t det_clamp_round(double x, int32_t lo, int32_t hi)
{
    if (!(x > lo))
        return lo;
    if (x >= hi)
        return hi;
    return (int32_t)det_round(x);
}
