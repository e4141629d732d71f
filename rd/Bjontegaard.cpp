#include "rd/Bjontegaard.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace rd {
namespace {

// A cubic fitted to (x, y) in the variable (x - centre) / scale, which keeps
// the normal equations well conditioned.
struct Cubic {
    double centre = 0, scale = 1;
    std::array<double, 4> c{};  // c0 + c1 t + c2 t^2 + c3 t^3

    // The integral over x from a to b.
    double Integral(double a, double b) const {
        auto primitive = [&](double x) {
            const double t = (x - centre) / scale;
            return scale * t * (c[0] + t * (c[1] / 2 + t * (c[2] / 3 + t * c[3] / 4)));
        };
        return primitive(b) - primitive(a);
    }
};

// The least-squares polynomial of degree 3, or of the highest degree the
// distinct abscissae allow when there are fewer than four of them.
std::optional<Cubic> Fit(const std::vector<double>& x, const std::vector<double>& y, int& degree) {
    const std::size_t n = x.size();
    std::vector<double> distinct = x;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    degree = std::min(3, static_cast<int>(distinct.size()) - 1);
    if (degree < 1) return std::nullopt;
    const int m = degree + 1;
    Cubic fit;
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    fit.centre = (*lo + *hi) / 2;
    fit.scale = (*hi - *lo) / 2;
    if (!(fit.scale > 0)) return std::nullopt;
    // Normal equations A c = b, A[i][j] = sum t^(i+j), b[i] = sum y t^i.
    double a[4][5] = {};
    for (std::size_t k = 0; k < n; ++k) {
        const double t = (x[k] - fit.centre) / fit.scale;
        double p[7] = {1, 0, 0, 0, 0, 0, 0};
        for (int e = 1; e < 7; ++e) p[e] = p[e - 1] * t;
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < m; ++j) a[i][j] += p[i + j];
            a[i][4] += y[k] * p[i];
        }
    }
    // Gauss-Jordan elimination with partial pivoting.
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12) return std::nullopt;
        std::swap(a[col], a[pivot]);
        for (int r = 0; r < m; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (int k = col; k < 5; ++k) a[r][k] -= f * a[col][k];
        }
    }
    for (int i = 0; i < m; ++i) fit.c[i] = a[i][4] / a[i][i];
    return fit;
}

// The usable points: finite PSNR and a positive rate.
std::vector<RdPoint> Usable(const std::vector<RdPoint>& points) {
    std::vector<RdPoint> out;
    for (const RdPoint& p : points)
        if (std::isfinite(p.psnr) && p.rate > 0 && std::isfinite(p.rate)) out.push_back(p);
    return out;
}

// The mean of fitTest - fitAnchor over the overlap of the two x ranges.
std::optional<double> MeanDifference(const std::vector<double>& xa, const std::vector<double>& ya,
                                     const std::vector<double>& xt, const std::vector<double>& yt, int* degree) {
    int da = 0, dt = 0;
    const auto fa = Fit(xa, ya, da), ft = Fit(xt, yt, dt);
    if (!fa || !ft) return std::nullopt;
    if (degree) *degree = std::min(da, dt);
    const double low = std::max(*std::min_element(xa.begin(), xa.end()), *std::min_element(xt.begin(), xt.end()));
    const double high = std::min(*std::max_element(xa.begin(), xa.end()), *std::max_element(xt.begin(), xt.end()));
    if (!(high > low)) return std::nullopt;
    return (ft->Integral(low, high) - fa->Integral(low, high)) / (high - low);
}

}  // namespace

std::optional<double> BdRate(const std::vector<RdPoint>& anchor, const std::vector<RdPoint>& test, int* degree) {
    std::vector<double> xa, ya, xt, yt;
    for (const RdPoint& p : Usable(anchor)) xa.push_back(p.psnr), ya.push_back(std::log10(p.rate));
    for (const RdPoint& p : Usable(test)) xt.push_back(p.psnr), yt.push_back(std::log10(p.rate));
    const auto mean = MeanDifference(xa, ya, xt, yt, degree);
    if (!mean) return std::nullopt;
    return (std::pow(10.0, *mean) - 1) * 100;
}

std::optional<double> BdPsnr(const std::vector<RdPoint>& anchor, const std::vector<RdPoint>& test, int* degree) {
    std::vector<double> xa, ya, xt, yt;
    for (const RdPoint& p : Usable(anchor)) xa.push_back(std::log10(p.rate)), ya.push_back(p.psnr);
    for (const RdPoint& p : Usable(test)) xt.push_back(std::log10(p.rate)), yt.push_back(p.psnr);
    return MeanDifference(xa, ya, xt, yt, degree);
}

}  // namespace rd
