// Elementary functions that give the same bits on every platform the module
// is built for. The C library's sin, pow and the like differ between the
// Windows runtime and glibc in their last bits, and a composite must not, so
// the compositor computes them here from the four arithmetic operations and
// the square root, which IEEE 754 rounds exactly (the build keeps doubles in
// SSE registers and contracts nothing, see CMakeLists.txt).
//
// Accuracy is about 1e-13 relative over the ranges the compositor uses;
// what matters is that the result is the same everywhere.
#pragma once
#include <cstdint>

double det_sqrt(double x);         // x < 0 gives 0
double det_exp2(double x);         // 2^x; 0 below -1074, +inf-like 1e308 above 1023
double det_log2(double x);         // x <= 0 gives -1100
double det_pow(double x, double y); // x^y for x >= 0; 0^0 is 1, x < 0 gives 0
double det_exp(double x);
double det_log(double x);
double det_sin(double x);          // x in radians
double det_cos(double x);
double det_atan2(double y, double x); // in (-pi, pi]; atan2(0, 0) is 0
double det_floor(double x);
double det_round(double x);        // half away from zero

const double det_pi = 3.14159265358979323846;

// Nearest integer, clamped to [lo, hi]; NaN gives lo.
int32_t det_clamp_round(double x, int32_t lo, int32_t hi);
