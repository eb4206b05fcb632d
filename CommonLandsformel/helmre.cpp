// helmre.cpp - the local Helmert step between the local system and NGO1948
// axis 1. For every call a plane similarity transformation (scale, rotation,
// two shifts) is fitted by least squares to the table points that lie in a
// square window around the position, in the local-system coordinates of the
// table, and applied to the position. The window starts at 30 km and grows
// in 10 km steps until at least four points lie inside it.
#include <algorithm>
#include <cmath>

#include "conversion.h"

namespace kform {

// x, y in the local system and x, y in NGO1948 axis 1, millimetres.
const double kHelmertTable[kHelmertTablePoints][4] = {
    {466705373, -48153626, 466701635, -48153700},   {484660169, -25619241, 484657067, -25619586},
    {498350010, -3458791, 498347474, -3459146},     {471838719, 4726523, 471836094, 4726808},
    {449321576, -13927099, 449318468, -13926568},   {449295913, 5071197, 449293253, 5072047},
    {520916965, 13390228, 520914861, 13389624},     {524120583, 42141581, 524118993, 42141111},
    {487828471, 37410295, 487826492, 37410489},     {464746571, 29448110, 464744408, 29448730},
    {435278484, 16890717, 435276138, 16891952},     {443875283, 48844547, 443873627, 48845619},
    {571354902, 88714688, 571354572, 88714168},     {551888156, 60312996, 551887189, 60312292},
    {550714163, 95268005, 550713559, 95267763},     {528844270, 80116663, 528843268, 80116459},
    {489693098, 110950938, 489692335, 110951059},   {499568900, 93167340, 499567847, 93167513},
    {500105319, 60935807, 500103816, 60935888},     {466617103, 63989979, 466615506, 63990436},
    {467267515, 87638902, 467266438, 87639655},     {440471798, 81475316, 440470584, 81476422},
    {578931143, 111528479, 578931141, 111528477},   {543692833, 154938297, 543692833, 154938295},
    {501655898, 138111263, 501655545, 138111306},   {520774114, 111203295, 520773466, 111203357},
    {449030950, 133028745, 449030950, 133028745},   {510266670, 188564428, 510266669, 188564428},
    {485335788, 166711601, 485335788, 166711601},   {619487012, 135784619, 619487012, 135784619},
    {580054736, 155714299, 580054736, 155714299},   {556910957, 197298358, 556910957, 197298358},
    {598515480, 106123281, 598515480, 106123281},
};

namespace {

constexpr int kTablePoints = kHelmertTablePoints;
const auto &kTable = kHelmertTable;

constexpr double kFirstWindow = 30000000.0;  // 30 km
constexpr double kWindowStep = 10000000.0;   // 10 km
constexpr int kMinPoints = 4;

struct Selection {
    int n = 0;
    double sx[kTablePoints], sy[kTablePoints], tx[kTablePoints], ty[kTablePoints];
};

// Selects the table points inside the window of half-width r around (x, y).
void select_points(double x, double y, double r, int16_t mode, Selection &s) {
    s.n = 0;
    const int src = mode == kHelmertLocalToAxis1 ? 0 : 2;
    const int tgt = mode == kHelmertLocalToAxis1 ? 2 : 0;
    for (const auto &p : kTable) {
        if (x - r <= p[0] && p[0] <= x + r && y - r <= p[1] && p[1] <= y + r) {
            s.sx[s.n] = p[src];
            s.sy[s.n] = p[src + 1];
            s.tx[s.n] = p[tgt];
            s.ty[s.n] = p[tgt + 1];
            ++s.n;
        }
    }
}

// The window half-width the growing search settles on, found without
// stepping through every window for positions far from the table: the
// fourth smallest distance (largest of the two coordinate differences)
// gives the number of steps, and the search resumes a little before it so
// that rounding cannot skip the first window that holds four points.
// Returns a negative value when the position is not finite.
double first_window_guess(double x, double y) {
    double d[kTablePoints];
    for (int i = 0; i < kTablePoints; ++i)
        d[i] = std::max(std::fabs(kTable[i][0] - x), std::fabs(kTable[i][1] - y));
    std::nth_element(d, d + (kMinPoints - 1), d + kTablePoints);
    const double d4 = d[kMinPoints - 1];
    if (!std::isfinite(d4)) return -1.0;
    if (d4 <= kFirstWindow) return kFirstWindow;
    const double steps = std::floor((d4 - kFirstWindow) / kWindowStep) - 2.0;
    return steps > 0.0 ? kFirstWindow + steps * kWindowStep : kFirstWindow;
}

}  // namespace

void helmre(double x, double y, double &xo, double &yo, int16_t mode) {
    Selection s;
    double r = first_window_guess(x, y);
    if (r < 0.0) {
        // A non-finite position: no window ever holds it. Fit to the whole
        // table; the result is as non-finite as the input.
        s.n = 0;
        select_points(0.0, 0.0, HUGE_VAL, mode, s);
    } else {
        // At most a handful of passes after the guess; the bound is only a
        // guard, the table always fills a large enough window.
        for (int pass = 0; pass < 64; ++pass) {
            select_points(x, y, r, mode, s);
            if (s.n >= kMinPoints) break;
            r = r + kWindowStep;
        }
        if (s.n < kMinPoints) select_points(0.0, 0.0, HUGE_VAL, mode, s);
    }

    const int n = s.n;
    double sum_sx = 0, sum_sy = 0, sum_tx = 0, sum_ty = 0;
    for (int i = 0; i < n; ++i) {
        sum_sx += s.sx[i];
        sum_sy += s.sy[i];
        sum_tx += s.tx[i];
        sum_ty += s.ty[i];
    }
    const double mX = sum_tx / n, mY = sum_ty / n;
    const double sX = sum_sx / n, sY = sum_sy / n;
    double sa = 0, sb = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        const double dX = s.tx[i] - mX, dY = s.ty[i] - mY;
        const double ex = s.sx[i] - sX, ey = s.sy[i] - sY;
        sa += ey * dY + ex * dX;
        sb += ex * dY - ey * dX;
        sq += ex * ex + ey * ey;
    }
    const double a = sa / sq, b = sb / sq;
    const double tx = mX + b * sY - a * sX;
    const double ty = mY - b * sX - a * sY;
    xo = a * x - b * y + tx;
    yo = b * x + a * y + ty;
}

void helmert_metres(double x, double y, double &xo, double &yo, int16_t mode) {
    const double scale = 1000.0;
    double mx = 0.0, my = 0.0;
    helmre(x * scale, y * scale, mx, my, mode);
    xo = mx / scale;
    yo = my / scale;
}

}  // namespace kform
