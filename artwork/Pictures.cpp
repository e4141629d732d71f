/*
 * Paints the toolbar and menu strips with a painter, cell by cell from left to right. Each small
 * drawing function gets the left edge of its cell and works in unscaled picture pixels; the
 * painter's whole-number scale turns these into device pixels. A toolbar strip takes its colours
 * from one of two ink sets and stays RGB, while the menu strip draws from a fixed table of sixteen
 * and is converted to indices into it. Neither strip carries a device pixel ratio: at scale 2 a
 * toolbar strip is a plain 364 x 48 image.
 */
#include "artwork/Pictures.h"

#include <QPainter>
#include <QPolygon>
#include <array>

namespace artwork {
namespace {

// The sixteen colours of a 16-colour bitmap.
constexpr std::array<QRgb, 16> kVga{
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};
// The names are indices into kVga, so both must keep the same order: Silver is 7, and kVga[7] is
// 0xFFC0C0C0.
enum Vga {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Grey,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White
};

QColor C(Vga v) { return QColor::fromRgb(kVga[v]); }

// Pixel art: no smoothing, so every pixel keeps one of the strip's colours and
// the clear colour stays exact.
void Box(QPainter& p, int x, int y, int w, int h, QColor fill, QColor line) {
    // The whole area is painted in the line colour and the inside over it, which leaves a frame
    // one pixel wide. A 3 x 5 box therefore shows just 1 x 3 pixels of fill.
    p.fillRect(x, y, w, h, line);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

// Unlike Box, which takes a width and height, the corners given here are themselves on the
// outline. The brush is reset afterwards but the pen stays set, so code that draws with a pen sets
// its own first.
void Polygon(QPainter& p, std::initializer_list<QPoint> points, QColor fill, QColor line) {
    p.setPen(line);
    p.setBrush(fill);
    p.drawPolygon(QPolygon(QList<QPoint>(points)));
    p.setBrush(Qt::NoBrush);
}

// --- toolbar pictures, 26 x 24 -------------------------------------------

struct ToolbarInk {
    // NormalInk and HotInk fill these by position, so a change of order here must be made in both
    // lists. No ink may equal kToolbarClear, or that part of a picture would count as clear.
    QColor paper, line, folder, disk, arrow, go, stop, info;
};

ToolbarInk NormalInk() {
    return {QColor(255, 255, 255), QColor(0, 0, 0),     QColor(200, 170, 60), QColor(40, 60, 140),
            QColor(30, 110, 40),   QColor(20, 140, 40), QColor(170, 30, 30),  QColor(40, 80, 170)};
}
// Every fill differs from the normal set; the black outline is the same, so the shapes do not
// change between the two strips.
ToolbarInk HotInk() {
    return {QColor(255, 255, 230), QColor(0, 0, 0),    QColor(255, 210, 40), QColor(40, 90, 230),
            QColor(20, 190, 60),   QColor(0, 210, 60), QColor(240, 40, 40),  QColor(30, 120, 255)};
}

// Here and in the functions below, ox is the cell's left edge. A toolbar shape has to stay within
// ox to ox + 25, or it runs into its neighbour.
void DrawPage(QPainter& p, int ox, const ToolbarInk& ink) {
    Polygon(p, {{ox + 6, 2}, {ox + 15, 2}, {ox + 20, 7}, {ox + 20, 21}, {ox + 6, 21}}, ink.paper, ink.line);
    Polygon(p, {{ox + 15, 2}, {ox + 15, 7}, {ox + 20, 7}}, QColor(200, 200, 200), ink.line);
    // a small self-similar mark: the picture the new window will decode
    for (int i = 0; i < 3; ++i) p.fillRect(ox + 9 + i * 3, 16 - i * 3, 2, 2, ink.disk);
}

void DrawFolder(QPainter& p, int ox, const ToolbarInk& ink) {
    // The back of the folder, a darker shade of the same ink. It is drawn first because the open
    // front overlaps it.
    Polygon(p, {{ox + 3, 6}, {ox + 9, 6}, {ox + 11, 8}, {ox + 21, 8}, {ox + 21, 19}, {ox + 3, 19}},
            ink.folder.darker(120), ink.line);
    Polygon(p, {{ox + 6, 11}, {ox + 24, 11}, {ox + 21, 19}, {ox + 3, 19}}, ink.folder, ink.line);
}

void DrawDisk(QPainter& p, int ox, const ToolbarInk& ink) {
    Box(p, ox + 5, 3, 17, 18, ink.disk, ink.line);
    Box(p, ox + 8, 3, 11, 7, ink.paper, ink.line);
    p.fillRect(ox + 15, 4, 2, 4, ink.disk);
    Box(p, ox + 9, 13, 9, 8, QColor(200, 200, 200), ink.line);
}

// The left arrow is the right one mirrored within the 26-pixel cell: offset 4 becomes 22, 22
// becomes 4, and 13 stays.
void DrawArrow(QPainter& p, int ox, bool right, const ToolbarInk& ink) {
    if (right)
        Polygon(p, {{ox + 4, 9}, {ox + 13, 9}, {ox + 13, 4}, {ox + 22, 12}, {ox + 13, 20}, {ox + 13, 15}, {ox + 4, 15}},
                ink.arrow, ink.line);
    else
        Polygon(p,
                {{ox + 22, 9}, {ox + 13, 9}, {ox + 13, 4}, {ox + 4, 12}, {ox + 13, 20}, {ox + 13, 15}, {ox + 22, 15}},
                ink.arrow, ink.line);
}

void DrawStartStop(QPainter& p, int ox, const ToolbarInk& ink) {
    Polygon(p, {{ox + 3, 4}, {ox + 12, 11}, {ox + 3, 18}}, ink.go, ink.line);
    Box(p, ox + 14, 6, 10, 10, ink.stop, ink.line);
}

void DrawAbout(QPainter& p, int ox, const ToolbarInk& ink) {
    p.setPen(ink.line);
    p.setBrush(ink.info);
    p.drawEllipse(ox + 4, 2, 18, 18);
    p.setBrush(Qt::NoBrush);
    p.fillRect(ox + 12, 5, 3, 3, ink.paper);
    p.fillRect(ox + 12, 9, 3, 8, ink.paper);
}

// --- menu pictures, 16 x 15, 16 colours ------------------------------------

void MenuOpen(QPainter& p, int ox) {
    Polygon(p, {{ox + 1, 3}, {ox + 5, 3}, {ox + 6, 4}, {ox + 12, 4}, {ox + 12, 12}, {ox + 1, 12}}, C(Olive), C(Black));
    Polygon(p, {{ox + 3, 7}, {ox + 15, 7}, {ox + 12, 12}, {ox + 1, 12}}, C(Yellow), C(Black));
}
void MenuSaveAs(QPainter& p, int ox) {
    Box(p, ox + 2, 1, 12, 13, C(Navy), C(Black));
    Box(p, ox + 4, 1, 8, 5, C(White), C(Black));
    Box(p, ox + 5, 9, 6, 5, C(Silver), C(Black));
    p.fillRect(ox + 6, 10, 2, 3, C(Navy));
}
void MenuHelpTopics(QPainter& p, int ox) {
    Box(p, ox + 2, 1, 11, 13, C(Teal), C(Black));
    p.fillRect(ox + 4, 2, 1, 11, C(Black));
    p.fillRect(ox + 6, 4, 5, 1, C(White));
    p.fillRect(ox + 6, 6, 5, 1, C(White));
    p.fillRect(ox + 6, 8, 4, 1, C(White));
}
void MenuBasicOptions(QPainter& p, int ox) {
    // three sliders
    for (int i = 0; i < 3; ++i) {
        p.fillRect(ox + 2, 3 + i * 4, 12, 1, C(Black));
        // The knobs are 5 rows high but only 4 rows apart, so neighbours share a row. Their
        // columns, 4 to 6, 9 to 11 and 6 to 8, keep them from covering each other there.
        const int knob = (i == 1) ? 9 : (i == 0 ? 4 : 6);
        Box(p, ox + knob, 1 + i * 4, 3, 5, C(Red), C(Black));
    }
}
void MenuExit(QPainter& p, int ox) {
    Box(p, ox + 2, 1, 8, 13, C(Maroon), C(Black));
    p.fillRect(ox + 7, 7, 1, 2, C(Yellow));
    Polygon(p, {{ox + 9, 5}, {ox + 12, 5}, {ox + 12, 3}, {ox + 15, 7}, {ox + 12, 11}, {ox + 12, 9}, {ox + 9, 9}},
            C(Green), C(Black));
}
void MenuCascade(QPainter& p, int ox) {
    // Back to front, so each window covers part of the one before. The last spans columns 7 to 15
    // and rows 7 to 14, which just fills the 16 x 15 cell.
    for (int i = 0; i < 3; ++i) {
        Box(p, ox + 1 + i * 3, 1 + i * 3, 9, 8, C(White), C(Black));
        p.fillRect(ox + 2 + i * 3, 2 + i * 3, 7, 2, C(Navy));
    }
}
void MenuTile(QPainter& p, int ox) {
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            Box(p, ox + 1 + c * 7, 1 + r * 7, 7, 6, C(White), C(Black));
            p.fillRect(ox + 2 + c * 7, 2 + r * 7, 5, 1, C(Navy));
        }
}
void MenuAbout(QPainter& p, int ox) {
    p.setPen(C(Black));
    p.setBrush(C(Blue));
    p.drawEllipse(ox + 1, 0, 13, 13);
    p.setBrush(Qt::NoBrush);
    p.fillRect(ox + 7, 3, 2, 2, C(White));
    p.fillRect(ox + 7, 6, 2, 5, C(White));
}
void MenuArrangeIcons(QPainter& p, int ox) {
    // Cells 4 wide at a step of 5 leave one clear column between the icons: 1 to 4, 6 to 9 and 11
    // to 14.
    for (int c = 0; c < 3; ++c) {
        Box(p, ox + 1 + c * 5, 9, 4, 5, C(Yellow), C(Black));
        p.fillRect(ox + 1 + c * 5, 3, 4, 1, C(Black));
    }
    p.fillRect(ox + 1, 5, 14, 1, C(Grey));
}

}  // namespace

QImage ToolbarStrip(int id, int scale) {
    // An unknown id or a scale below 1 gives a null image, so a caller can test with isNull().
    if ((id != 130 && id != 131) || scale < 1) return {};
    const ToolbarInk ink = id == 131 ? HotInk() : NormalInk();
    QImage strip(182 * scale, 24 * scale, QImage::Format_RGB32);
    strip.fill(kToolbarClear);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(scale, scale);
    // The order of these calls fixes each picture's place in the strip: picture n starts at 26 *
    // n, and seven of them make 182.
    DrawPage(p, 0, ink);
    DrawFolder(p, 26, ink);
    DrawDisk(p, 52, ink);
    DrawArrow(p, 78, false, ink);
    DrawStartStop(p, 104, ink);
    DrawArrow(p, 130, true, ink);
    DrawAbout(p, 156, ink);
    return strip;
}

QImage MenuPictureStrip(int id, int scale) {
    if (id != 137 || scale < 1) return {};
    // Painted in RGB first, since a painter cannot work on an indexed image.
    QImage strip(144 * scale, 15 * scale, QImage::Format_RGB32);
    strip.fill(kVga[Silver]);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(scale, scale);
    MenuOpen(p, 0);
    MenuSaveAs(p, 16);
    MenuHelpTopics(p, 32);
    MenuBasicOptions(p, 48);
    MenuExit(p, 64);
    MenuCascade(p, 80);
    MenuTile(p, 96);
    MenuAbout(p, 112);
    MenuArrangeIcons(p, 128);
    // The painter must let go of the strip before it is converted.
    p.end();
    QList<QRgb> table(kVga.begin(), kVga.end());
    // Everything drawn above uses a kVga colour without smoothing, so each pixel has an exact
    // entry in the table and nothing has to be dithered.
    return strip.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace artwork
