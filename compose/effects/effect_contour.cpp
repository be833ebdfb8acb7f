// Contour points to a table. A run of smooth points between corners is a
// natural cubic spline (second derivative 0 at its ends), solved by the
// tridiagonal sweep; a run of two points is a line.
#include "compose/effects/effect_contour.h"

#include "compose/det_math.h"
#include "compose/layer_effects.h"

namespace {

struct Point {
    double x, y;
    bool corner;
};

int32_t read_points(const Descriptor *d, int32_t node, Point *points)
{
    int32_t list = descriptor_list(d, node, "Crv ");
    int32_t count = 0;
    for (int32_t i = 0; count < contour_most_points; i++) {
        int32_t p = descriptor_item(d, list, i);
        if (p < 0)
            break;
        double x, y;
        if (!descriptor_number(d, p, "Hrzn", &x) || !descriptor_number(d, p, "Vrtc", &y))
            continue;
        if (!(x >= 0 && x <= 255) || !(y > -1e6 && y < 1e6))
            continue;
        // Points must run left to right; one that doesn't is dropped.
        if (count > 0 && x <= points[count - 1].x)
            continue;
        bool smooth = true;
        descriptor_bool(d, p, "Cnty", &smooth);
        points[count++] = Point{x, y, !smooth};
    }
    return count;
}

bool is_straight(const Point *points, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        if (points[i].x != points[i].y)
            return false;
    return count >= 2 && points[0].x == 0 && points[count - 1].x == 255;
}

// Second derivatives of the natural spline through points[0 .. n - 1].
void spline_slopes(const Point *p, int32_t n, double *second)
{
    double upper[contour_most_points], rhs[contour_most_points];
    second[0] = 0;
    second[n - 1] = 0;
    upper[0] = 0;
    rhs[0] = 0;
    for (int32_t i = 1; i < n - 1; i++) {
        double h0 = p[i].x - p[i - 1].x, h1 = p[i + 1].x - p[i].x;
        double diag = 2 * (h0 + h1) - h0 * upper[i - 1];
        double r = 6 * ((p[i + 1].y - p[i].y) / h1 - (p[i].y - p[i - 1].y) / h0);
        upper[i] = h1 / diag;
        rhs[i] = (r - h0 * rhs[i - 1]) / diag;
    }
    for (int32_t i = n - 2; i >= 1; i--)
        second[i] = rhs[i] - upper[i] * second[i + 1];
}

double spline_at(const Point *p, const double *second, int32_t i, double x)
{
    double h = p[i + 1].x - p[i].x;
    double a = (p[i + 1].x - x) / h, b = (x - p[i].x) / h;
    return a * p[i].y + b * p[i + 1].y
         + ((a * a * a - a) * second[i] + (b * b * b - b) * second[i + 1]) * h * h / 6;
}

// The curve at x (0 .. 255) over the run of points [first, last].
double run_at(const Point *p, int32_t first, int32_t last, const double *second, double x)
{
    int32_t i = first;
    while (i + 1 < last && x > p[i + 1].x)
        i++;
    return spline_at(p, second, i, x);
}

}  // namespace

void contour_identity(uint16_t *table)
{
    for (int32_t i = 0; i < contour_entries; i++)
        table[i] = (uint16_t)(i * 256 > 65535 ? 65535 : i * 256);
}

bool contour_read(const Descriptor *d, int32_t node, uint16_t *table)
{
    contour_identity(table);
    Point points[contour_most_points];
    int32_t count = node >= 0 ? read_points(d, node, points) : 0;
    if (count < 2 || is_straight(points, count))
        return false;
    double second[contour_most_points];
    // Each run between corners gets its own spline.
    int32_t first = 0;
    while (first < count - 1) {
        int32_t last = first + 1;
        while (last < count - 1 && !points[last].corner)
            last++;
        spline_slopes(points + first, last - first + 1, second + first);
        first = last;
    }
    for (int32_t i = 0; i < contour_entries; i++) {
        double x = i * 255.0 / (contour_entries - 1);
        double y;
        if (x <= points[0].x) {
            y = points[0].y;
        } else if (x >= points[count - 1].x) {
            y = points[count - 1].y;
        } else {
            int32_t run = 0;
            while (run < count - 1 && x > points[run + 1].x)
                run++;
            // The run that holds segment `run`: from the corner before it.
            int32_t start = run, end = run + 1;
            while (start > 0 && !points[start].corner)
                start--;
            while (end < count - 1 && !points[end].corner)
                end++;
            y = run_at(points, start, end, second, x);
        }
        table[i] = (uint16_t)det_clamp_round(y / 255 * 65535, 0, 65535);
    }
    return true;
}

uint16_t contour_apply(const uint16_t *table, uint32_t value)
{
    if (value > 65535)
        value = 65535;
    uint32_t index = value >> 8, fraction = value & 255;
    uint32_t a = table[index], b = table[index + 1];
    return (uint16_t)((a * (256 - fraction) + b * fraction + 128) >> 8);
}
