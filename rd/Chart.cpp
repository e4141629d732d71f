/*
 * Draws rate-distortion curves through PLplot into a PNG file, or, in a build without that
 * library, gives the reason why it cannot. WriteChart first asks ChartUnusable, then sets up the
 * stream under a lock, has Panel draw PSNR and then SSIM, and renames the finished temporary file
 * onto the target. The stream is state of the whole process, so the order counts: settings,
 * plinit, drawing, plend.
 */
#include "rd/Chart.h"

#include <stdexcept>

#ifdef TESSARAN_WITH_PLPLOT
#include <plplot.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#endif

namespace rd {

#ifndef TESSARAN_WITH_PLPLOT

bool ChartAvailable() { return false; }

std::string ChartUnusable() {
    return "this build has no chart: PLplot (libplplot-dev) was not found when it was configured";
}

void WriteChart(const std::string&, const std::string&, const std::vector<ChartCurve>&) {
    throw std::runtime_error("this build has no chart: PLplot (libplplot-dev) was not found when it was configured");
}

#else

bool ChartAvailable() { return true; }

// PLplot ends the process when it finds no driver, so the driver is looked
// for first, where PLplot looks: $PLPLOT_DRV_DIR, else the folder of the
// installed drivers.
std::string ChartUnusable() {
    const char* folder = std::getenv("PLPLOT_DRV_DIR");
    const std::string info = std::string(folder && *folder ? folder : TESSARAN_PLPLOT_DRIVERS) + "/cairo.driver_info";
    std::ifstream in(info);
    std::string line;
    // The info file must have a line that begins with the driver's name; if the file is missing,
    // the loop ends at once and the reason below is returned.
    while (std::getline(in, line))
        if (line.rfind("pngcairo:", 0) == 0) return {};
    return "PLplot's cairo driver is not installed (plplot-driver-cairo; looked for " + info + ")";
}

namespace {

// Colours of the curves, distinguishable in print and by most colour-blind
// readers; cmap0 entries 0 and 1 are the background and the frame.
const int kColours[][3] = {{0, 114, 178}, {213, 94, 0},   {0, 158, 115}, {204, 121, 167},
                           {230, 159, 0}, {86, 180, 233}, {0, 0, 0},     {120, 120, 120}};
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];

// Starts with its ends the wrong way round, so that the first finite value sets both and Pad can
// tell a range that got none.
struct Range {
    double low = INFINITY, high = -INFINITY;
    void Add(double v) {
        if (!std::isfinite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Widens by a share of the span but by no less than least, so a single value still gets an
    // axis: PSNR 35 alone with least 0.5 gives 34.5 to 35.5.
    void Pad(double fraction, double least) {
        if (!(high >= low)) low = 0, high = 1;
        const double pad = std::max((high - low) * fraction, least);
        low -= pad;
        high += pad;
    }
};

void Panel(const std::vector<ChartCurve>& curves, bool psnr, const std::string& title) {
    Range x, y;
    for (const auto& c : curves)
        for (const auto& p : c.points) {
            // A point of infinite PSNR must not stretch the rate axis of a panel that cannot show
            // it; the SSIM panel can still take it.
            if (!std::isfinite(psnr ? p.psnr : p.ssim)) continue;
            x.Add(p.bpp);
            y.Add(psnr ? p.psnr : p.ssim);
        }
    x.Pad(0.03, 0.01);
    x.low = std::max(0.0, x.low);
    y.Pad(0.05, psnr ? 0.5 : 0.005);
    // SSIM ends at 1: values from 0.8 to 1 are padded by 0.01 to 1.01 and cut back.
    if (!psnr) y.high = std::min(1.0, y.high);
    // Moves on to the next half of the page, so the order of the two Panel calls sets left and
    // right.
    pladv(0);
    plvpor(0.13, 0.97, 0.15, 0.90);
    plwind(x.low, x.high, y.low, y.high);
    plcol0(1);
    plwidth(1);
    plbox("bcgnst", 0, 0, "bcgnstv", 0, 0);
    const std::string heading = (psnr ? "PSNR: " : "SSIM: ") + title;
    plmtex("b", 3.0, 0.5, 0.5, "bits per pixel");
    plmtex("l", 3.6, 0.5, 0.5, psnr ? "PSNR (dB)" : "SSIM");
    plmtex("t", 1.5, 0.5, 0.5, heading.c_str());
    std::vector<PLINT> opts, lineColours, lineStyles, symbolColours, symbolNumbers, textColours;
    std::vector<PLFLT> lineWidths, symbolScales;
    std::vector<const char*> texts, symbols;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        std::vector<std::pair<double, double> > pts;
        for (const auto& p : curves[i].points) {
            const double v = psnr ? p.psnr : p.ssim;
            if (std::isfinite(v) && std::isfinite(p.bpp)) pts.emplace_back(p.bpp, v);
        }
        // The line joins the points in the order given, so they must rise in rate.
        std::sort(pts.begin(), pts.end());
        std::vector<PLFLT> xs, ys;
        for (const auto& [a, b] : pts) xs.push_back(a), ys.push_back(b);
        // Entries 0 and 1 are taken, and after eight curves the colours repeat: curve index 9 gets
        // 2 + 1 = 3.
        const int colour = 2 + static_cast<int>(i % kColourCount);
        plcol0(colour);
        plwidth(2.5);
        pllsty(curves[i].fractal ? 3 : 1);
        if (xs.size() > 1) plline(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
        // The line style stays set in the stream, so it goes back to solid before the legend or
        // the next panel's frame is drawn.
        pllsty(1);
        plwidth(1.5);
        const char* symbol = curves[i].fractal ? "#(850)" : "#(840)";
        if (!xs.empty()) plstring(static_cast<PLINT>(xs.size()), xs.data(), ys.data(), symbol);
        opts.push_back(PL_LEGEND_LINE | PL_LEGEND_SYMBOL);
        lineColours.push_back(colour);
        lineStyles.push_back(curves[i].fractal ? 3 : 1);
        lineWidths.push_back(2.5);
        symbolColours.push_back(colour);
        symbolScales.push_back(0.6);
        symbolNumbers.push_back(1);
        symbols.push_back(symbol);
        textColours.push_back(1);
        texts.push_back(curves[i].label.c_str());
    }
    if (curves.empty()) return;
    PLFLT width = 0, height = 0;
    plwidth(1);
    pllegend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             // The curves rise from the lower left: the lower right is freest.
             PL_POSITION_BOTTOM | PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.01, 0.02, 0.05, 0, 1, 1, 0, 0,
             static_cast<PLINT>(curves.size()), opts.data(), 0.8, 0.6, 1.7, 0.0, textColours.data(), texts.data(),
             nullptr, nullptr, nullptr, nullptr, lineColours.data(), lineStyles.data(), lineWidths.data(),
             symbolColours.data(), symbolScales.data(), symbolNumbers.data(), symbols.data());
}

// PLplot keeps one current stream per process.
std::mutex plotMutex;

}  // namespace

void WriteChart(const std::string& path, const std::string& title, const std::vector<ChartCurve>& curves) {
    if (const std::string why = ChartUnusable(); !why.empty()) throw std::runtime_error(why);
    // Lies in the target's own folder, so the rename stays within one file system and replaces the
    // old chart in one step.
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    {
        std::lock_guard<std::mutex> lock(plotMutex);
        plsdev("pngcairo");
        plsfnam(temporary.c_str());
        plspage(0, 0, 1600, 700, 0, 0);
        plscolbg(255, 255, 255);
        plscmap0n(2 + kColourCount);
        plscol0(0, 255, 255, 255);
        plscol0(1, 0, 0, 0);
        for (int i = 0; i < kColourCount; ++i) plscol0(2 + i, kColours[i][0], kColours[i][1], kColours[i][2]);
        plssub(2, 1);
        plinit();
        plschr(0, 0.85);
        Panel(curves, true, title);
        Panel(curves, false, title);
        plend();
    }
    // The drawing calls return no error, so a file that is there and not empty after plend is
    // taken as the sign of success.
    if (std::FILE* check = std::fopen(temporary.c_str(), "rb")) {
        std::fseek(check, 0, SEEK_END);
        const long size = std::ftell(check);
        std::fclose(check);
        if (size > 0 && std::rename(temporary.c_str(), path.c_str()) == 0) return;
    }
    std::remove(temporary.c_str());
    throw std::runtime_error("the chart could not be written to " + path);
}

#endif

}  // namespace rd
