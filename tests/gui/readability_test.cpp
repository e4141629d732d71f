// Whether what the program draws can be read and seen: disabled menu text
// in both looks under the default, a light and a dark colour scheme (the
// contrast computed from the colours the menu paints with, and from the
// pixels it paints), the dialog font where the template's face is missing,
// the toggles' "on" state, the notification icon on light and dark panels,
// pictures drawn at the screen's pixel ratio, and toolbar buttons after a
// dialog. Run at a pixel ratio of 1 and again at 2 (QT_SCALE_FACTOR).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "artwork/AboutPictures.h"
#include "artwork/Pictures.h"
#include "iconmenu/IconMenu.h"
#include "iconmenu/MenuColours.h"
#include "iconmenu/MenuGeometry.h"
#include "platform/Profile.h"
#include "platform/qt/Contrast.h"
#include "resources/CommandIds.h"
#include "shell/AboutDialog.h"
#include "shell/DialogFont.h"
#include "shell/MainWindow.h"
#include "shell/SettingsDialog.h"
#include "shell/SheetPage.h"
#include "shell/ToggleButton.h"

namespace {

using iconmenu::MenuLook;
using platform::ContrastRatio;

// One named palette of the table that the menu and toggle tests walk; the name is streamed into
// failure messages, so a failing pass of the loops says which palette it was on.
struct Scheme {
    const char* name;
    QPalette palette;
};

// A light scheme of the kind that paints disabled text in the menu's own
// white, and a dark one whose disabled text all but vanishes.
QPalette LightScheme() {
    // This constructor takes the button colour first and the window colour second, and derives the
    // remaining roles from them. The calls below replace the derived colours that matter here.
    QPalette p(QColor(0xF3, 0xF3, 0xF3), QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    // setColor without a group writes a role for all groups at once, so this disabled override has
    // to come after the plain WindowText call above or it would be overwritten with black.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Highlight, QColor(0x9C, 0xC4, 0xF0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QPalette DarkScheme() {
    QPalette p(QColor(0x3C, 0x3C, 0x3C), QColor(0x2B, 0x2B, 0x2B));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    // By the WCAG formula 0x50 on the 0x2B window is only about 1.8 to 1, so a menu that used this
    // colour as it stands would miss the 3.0 asked of disabled text.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Light, QColor(0x4F, 0x4F, 0x4F));
    p.setColor(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x6F, 0xA8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

std::vector<Scheme> Schemes() {
    // The style is asked on each call, so a QApplication must already exist; a table built during
    // static initialisation would run too early. The default entry varies with the style in use.
    return {{"default", QApplication::style()->standardPalette()}, {"light", LightScheme()}, {"dark", DarkScheme()}};
}

// The scheme with its face and menu colours equal (classic look) or apart (flat).
QPalette ForLook(QPalette p, MenuLook look) {
    if (look == MenuLook::Classic) {
        // The palette came in by value, so the caller's scheme keeps its own button colour for the
        // next look in the loop.
        p.setColor(QPalette::Button, p.color(QPalette::Window));
    } else if (p.color(QPalette::Button).rgb() == p.color(QPalette::Window).rgb()) {
        // darker(110) divides the brightness by 1.1, so a grey of 240 becomes about 218. The light
        // scheme (F3 against FF) and the dark one (3C against 2B) are apart already and pass
        // through unchanged.
        p.setColor(QPalette::Button, p.color(QPalette::Window).darker(110));
    }
    return p;
}

const char* LookName(MenuLook look) { return look == MenuLook::Classic ? "classic" : "flat"; }

// Three palettes, two looks, enabled or not and selected or not make 24 combinations. Nothing is
// painted here: the ratio is taken between the two colours ColoursOfItem returns, so fonts and
// antialiasing play no part.
TEST(Readability, EveryMenuItemStateReadsInBothLooksUnderEveryScheme) {
    for (const Scheme& scheme : Schemes())
        for (MenuLook look : {MenuLook::Classic, MenuLook::Flat}) {
            const auto colours = iconmenu::SystemColours::FromPalette(ForLook(scheme.palette, look));
            // Checks the set-up first: if these colours led to the other look, the ratios below
            // would be measured for a pairing the chooser does not make. A failure ends the whole
            // test, not just this pass.
            ASSERT_EQ(iconmenu::ChooseLook(32, colours.btnFace, colours.menu), look);
            for (bool enabled : {true, false})
                for (bool selected : {false, true}) {
                    const auto paint = iconmenu::ColoursOfItem(look, colours, enabled, selected);
                    // 4.5 is the WCAG minimum for ordinary text. WCAG asks nothing of disabled
                    // text, which is held to 3.0 here. EXPECT lets the loops go on, so one run
                    // reports each combination that falls short.
                    EXPECT_GE(ContrastRatio(paint.text, paint.background), enabled ? 4.5 : 3.0)
                        << scheme.name << ' ' << LookName(look) << (enabled ? " enabled" : " disabled")
                        << (selected ? " selected" : "");
                }
        }
}

// The painted counterpart of the test above: it draws a real item of the loaded menu into an image
// and searches the pixels, so it also catches a DrawItem that does not use the colours
// ColoursOfItem promises.
TEST(Readability, DisabledMenuTextAsPaintedReachesThreeToOne) {
    const qreal ratio = qApp->devicePixelRatio();
    for (const Scheme& scheme : Schemes())
        for (MenuLook look : {MenuLook::Classic, MenuLook::Flat}) {
            IconMenu menu;
            ASSERT_TRUE(menu.LoadFromResource(128));
            IconMenu& file = *menu.popups()[0];
            // The palette goes on the widget before its colours are read back, so the expected
            // background is worked out from what the widget really holds.
            file.setPalette(ForLook(scheme.palette, look));
            const IconMenuItem& saveAs = *file.items()[1];  // "Save &As..."
            const auto colours = iconmenu::SystemColours::FromPalette(file.palette());
            for (bool selected : {false, true}) {
                const QRect rect(0, 0, 160, 22);
                // The image is sized in physical pixels while rect stays in logical ones: at a
                // ratio of 2 the 160 by 22 row becomes 320 by 44. The ratio must be set on the
                // image before the painter opens, or the item would fill only a quarter of it.
                QImage image(rect.size() * ratio, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                QPainter painter(&image);
                // A painter on an image starts with the application's default font, not the
                // menu's, so the menu's font is handed over.
                painter.setFont(file.font());
                file.DrawItem(painter, rect, saveAs, false, selected);
                // Painting is finished before the pixels are read, and before the image goes out
                // of scope under its painter.
                painter.end();
                const QColor background = iconmenu::ColoursOfItem(look, colours, false, selected).background;
                // The strongest pixel of the label: the text colour where a stroke is whole.
                const auto g = iconmenu::LayOutItem({0, 0, rect.width(), rect.height()}, false, false);
                // 1.0 is the ratio of a colour with itself, so a label painted in the background
                // colour leaves best here and fails the check below. Antialiased edges give lower
                // ratios, which is why the maximum is kept and not an average.
                double best = 1.0;
                // The layout is in logical units, so its edges are multiplied by the ratio to walk
                // physical pixels. Rows of the text box that fall outside the image are skipped.
                for (int y = g.text.top * ratio; y < g.text.bottom * ratio; ++y)
                    for (int x = g.text.left * ratio; x < g.text.right * ratio; ++x)
                        if (y >= 0 && y < image.height())
                            best = std::max(best, ContrastRatio(QColor(image.pixel(x, y)), background));
                EXPECT_GE(best, 3.0) << scheme.name << ' ' << LookName(look) << (selected ? " selected" : "");
            }
        }
}

TEST(Readability, AMissingDialogFaceGivesWayToAPlainInstalledFace) {
    const QStringList installed = QFontDatabase::families();
    // The first face may or may not be installed on the machine; the second stands for one that is
    // not. The checks in the loop have to hold in both cases.
    for (const QString& wanted : {QStringLiteral("Comic Sans MS"), QStringLiteral("No Such Face Anywhere")}) {
        const QFont font = DialogFont(wanted, 8);
        EXPECT_EQ(font.pointSize(), 8);
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
        // An empty list would let the loop below pass without checking a single family, so the
        // test stops here instead.
        ASSERT_FALSE(font.families().isEmpty()) << "some face is always named";
        for (const QString& family : font.families())
            EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive)) << family.toStdString();
        // The face drawn with is one of those named, never fontconfig's pick.
        EXPECT_TRUE(font.families().contains(QFontInfo(font).family(), Qt::CaseInsensitive))
            << QFontInfo(font).family().toStdString();
        // Where the wanted face is installed its name may stay in the list; only a missing one has
        // to be gone from it.
        if (!installed.contains(wanted, Qt::CaseInsensitive)) {
            EXPECT_FALSE(font.families().contains(wanted));
        }
    }
    // An installed face is used as the template names it.
    const QString present = installed.value(0);
    // value(0) gives an empty string when no family is installed, and then there is nothing to
    // try. Otherwise the installed face must come first in the list, ahead of any substitute.
    if (!present.isEmpty()) {
        EXPECT_EQ(DialogFont(present, 9).families().value(0), present);
    }
}

TEST(Readability, ToggleOnStandsApartFromOffAndBothCaptionsRead) {
    for (const Scheme& scheme : Schemes()) {
        const ToggleColours on = ToggleColoursOf(scheme.palette, true);
        const ToggleColours off = ToggleColoursOf(scheme.palette, false);
        // The fills alone must differ by 1.8, so the state can be told without relying on the
        // caption or the frame.
        EXPECT_GE(ContrastRatio(on.fill, off.fill), 1.8) << scheme.name;
        EXPECT_GE(ContrastRatio(on.text, on.fill), 4.5) << scheme.name;
        EXPECT_GE(ContrastRatio(off.text, off.fill), 4.5) << scheme.name;

        // As painted: most of the button's face changes with the state.
        ToggleButton toggle(QStringLiteral("Resume calculations when started"));
        toggle.setPalette(scheme.palette);
        toggle.resize(240, 26);
        // grab() renders the widget without it being shown. Only setChecked happens between the
        // two grabs, so any difference in pixels comes from the state.
        const QImage outImage = toggle.grab().toImage();
        toggle.setChecked(true);
        const QImage inImage = toggle.grab().toImage();
        ASSERT_EQ(outImage.size(), inImage.size());
        // Only the middle half of the height and the middle three quarters of the width are
        // compared, which leaves the frame out. At a ratio of 1 the 240 by 26 button gives columns
        // 30 to 209 and rows 6 to 18, 2340 pixels, of which at least 1170 must change by a ratio
        // of 1.5.
        int changed = 0, total = 0;
        for (int y = inImage.height() / 4; y < inImage.height() * 3 / 4; ++y)
            for (int x = inImage.width() / 8; x < inImage.width() * 7 / 8; ++x, ++total)
                if (ContrastRatio(QColor(inImage.pixel(x, y)), QColor(outImage.pixel(x, y))) >= 1.5) ++changed;
        EXPECT_GE(changed * 2, total) << scheme.name << ": " << changed << " of " << total;
    }
}

TEST(Readability, NotificationIconIsDrawnAtEachTraySizeAndReadsOnLightAndDarkPanels) {
    const QIcon icon = artwork::ApplicationIcon();
    for (int side : {16, 22, 24, 32})
        for (qreal ratio : {1.0, 2.0}) {
            QImage image = icon.pixmap(QSize(side, side), ratio).toImage();
            const int pixels = static_cast<int>(side * ratio);
            ASSERT_EQ(image.size(), QSize(pixels, pixels)) << side << " at " << ratio;
            // QImage equality also takes the pixel format into account, so both sides are
            // converted to the same one before they are compared.
            EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32),
                      artwork::ApplicationIconImage(pixels).convertToFormat(QImage::Format_ARGB32))
                << "drawn at " << pixels << " pixels, not scaled";
            // With the ratio left at 2, drawImage would fit the 44 pixel picture of side 22 into
            // 22 by 22 pixels of onPanel, and one coordinate would no longer mean the same spot in
            // both images.
            image.setDevicePixelRatio(1.0);  // looked at pixel by pixel
            for (QColor panel :
                 {QColor(255, 255, 255), QColor(0xEF, 0xEF, 0xEF), QColor(0x2D, 0x2D, 0x2D), QColor(0, 0, 0)}) {
                // Most of the icon stands out from the panel, and some of it
                // (the triangle) from the rest of the icon.
                QImage onPanel(image.size(), QImage::Format_RGB32);
                onPanel.fill(panel);
                // The unnamed painter is destroyed at the end of the statement, so the drawing is
                // complete before the first pixel is read.
                QPainter(&onPanel).drawImage(0, 0, image);
                // A sample from the bottom middle serves as the tile colour: for 16 pixels it is
                // column 8, row 13. It is read after compositing, as the pixels compared with it
                // are.
                const QColor tile(onPanel.pixel(pixels / 2, pixels - 1 - pixels / 8));
                int apart = 0, inked = 0, shown = 0;
                for (int y = 0; y < pixels; ++y)
                    for (int x = 0; x < pixels; ++x) {
                        // Pixels less than half opaque show mainly the panel, so they count
                        // neither for nor against the icon.
                        if (qAlpha(image.pixel(x, y)) < 128) continue;
                        ++shown;
                        const QColor c(onPanel.pixel(x, y));
                        if (ContrastRatio(c, panel) >= 3.0) ++apart;
                        if (ContrastRatio(c, tile) >= 3.0) ++inked;
                    }
                // Both limits are shares of the visible pixels: with 256 shown, at least 128 must
                // stand out from the panel and at least 22 from the tile colour.
                EXPECT_GE(apart * 2, shown) << side << " on " << panel.name().toStdString();
                EXPECT_GE(inked * 12, shown) << side << " on " << panel.name().toStdString();
            }
        }
}

TEST(Readability, ToolbarPicturesReadOnADarkToolbarAndStayAsDrawnOnALightOne) {
    for (int id : {130, 131}) {
        const QImage strip = artwork::ToolbarStrip(id, 1).convertToFormat(QImage::Format_ARGB32);
        for (const QColor background : {QColor(0x2D, 0x2D, 0x2D), QColor(0x35, 0x35, 0x35), QColor(0, 0, 0)}) {
            // LegibleOnToolbar changes the picture in place, so each background starts from a
            // fresh copy of the strip.
            QImage picture = strip;
            LegibleOnToolbar(picture, background);
            int ink = 0, reads = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    // Only fully opaque pixels count as ink. Each of them must reach 3.0, unlike
                    // the icon test, where a share of them is enough.
                    if (qAlpha(picture.pixel(x, y)) < 255) continue;
                    ++ink;
                    if (ContrastRatio(QColor::fromRgba(picture.pixel(x, y)), background) >= 3.0) ++reads;
                }
            // With no opaque pixels at all the equality below would hold as 0 == 0, so some ink is
            // required first.
            EXPECT_GT(ink, 0);
            EXPECT_EQ(reads, ink) << id << " on " << background.name().toStdString();
        }
        // On a light toolbar only the transparent colour changes.
        QImage light = strip;
        LegibleOnToolbar(light, QColor(0xEF, 0xEF, 0xEF));
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) {
                // The alpha bits are filled in before comparing, so a pixel of the clear colour is
                // recognised by its red, green and blue whatever its alpha.
                if ((strip.pixel(x, y) | 0xFF000000) == artwork::kToolbarClear) continue;
                // ASSERT stops at the first altered pixel; a strip changed throughout would
                // otherwise print one message for each.
                ASSERT_EQ(light.pixel(x, y), strip.pixel(x, y)) << x << ", " << y;
            }
    }
}

TEST(Readability, TheNotificationIconIsSquareInASlotThatIsNot) {
    const QIcon icon = artwork::ApplicationIcon();
    // The slots are taller than wide, wider than tall, and square. The shorter side decides: 22 by
    // 30 gives an icon of 22, and 44 by 30 one of 30.
    for (const QSize slot : {QSize(22, 30), QSize(44, 30), QSize(30, 22), QSize(24, 24)}) {
        EXPECT_EQ(icon.actualSize(slot),
                  QSize(std::min(slot.width(), slot.height()), std::min(slot.width(), slot.height())));
        QImage panel(slot, QImage::Format_ARGB32);
        // On a fully transparent start, any pixel with alpha above 0 was put there by the icon.
        panel.fill(Qt::transparent);
        QPainter painter(&panel);
        icon.paint(&painter, QRect(QPoint(0, 0), slot));
        painter.end();
        // What is drawn lies in the centred square, and fills it as the icon does.
        const QRect square = artwork::CentredSquare(QRect(QPoint(0, 0), slot));
        EXPECT_EQ(square.width(), square.height());
        // Starts as a null rectangle, which a union ignores, and grows by one pixel at a time to
        // the bounds of what was drawn. If nothing is drawn it stays null, and QRect::contains
        // returns false for a null rectangle, so a blank icon fails too.
        QRect inked;
        for (int y = 0; y < slot.height(); ++y)
            for (int x = 0; x < slot.width(); ++x)
                if (qAlpha(panel.pixel(x, y)) > 0) inked |= QRect(x, y, 1, 1);
        EXPECT_TRUE(square.contains(inked)) << slot.width() << " x " << slot.height();
        QImage expected(slot, QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        QPainter(&expected).drawImage(square.topLeft(), artwork::ApplicationIconImage(square.width()));
        EXPECT_EQ(panel, expected) << "not stretched in " << slot.width() << " x " << slot.height();
    }
}

TEST(Readability, EveryControlOfTheSettingsPageHasTheRoomItNeeds) {
    // The profile lives in memory, so the page is laid out without touching the user's stored
    // settings.
    platform::MemoryProfile profile;
    SettingsDialog sheet(profile);
    sheet.BuildPages();
    for (int index : {0, 1}) {
        ASSERT_TRUE(sheet.SelectPage(index));
        SheetPage* page = sheet.page(index);
        ASSERT_NE(page, nullptr);
        // Direct children only: the inner parts of a compound control, such as the editor inside a
        // spin box, are laid out by that control and not by the page.
        const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* control : controls) {
            // The sheet is never shown, so isVisible() would be false for each control.
            // isVisibleTo asks whether the control would appear if the page did, and so skips just
            // those hidden on purpose.
            if (!control->isVisibleTo(page)) continue;
            const QString name =
                control->metaObject()->className() + QStringLiteral(" ") +
                (qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text()
                 : qobject_cast<QLabel*>(control)        ? qobject_cast<QLabel*>(control)->text()
                                                         : QString());
            // Only buttons and labels are held to their size hint, since a smaller size would cut
            // their captions. Other controls need only lie within the page.
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control)) {
                EXPECT_GE(control->height(), control->sizeHint().height()) << name.toStdString();
                EXPECT_GE(control->width(), control->sizeHint().width()) << name.toStdString();
            }
            // A child's geometry is in its parent's coordinates, the same as the page's own rect,
            // so no mapping is needed.
            EXPECT_TRUE(page->rect().contains(control->geometry())) << name.toStdString();
        }
    }
}

// True when the picture is its half-size self with every pixel doubled: a
// picture blown up, not drawn at the finer scale.
bool IsDoubled(const QImage& fine, const QImage& coarse) {
    // Bringing both to RGB32 compares colours, not storage, so an indexed strip can be checked
    // like any other.
    const QImage a = fine.convertToFormat(QImage::Format_RGB32);
    const QImage b = coarse.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() * 2) return false;
    // Each coarse pixel covers a block of four: fine pixels (4,6), (5,6), (4,7) and (5,7) all map
    // to (2,3). One differing pixel is enough to show real detail.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x / 2, y / 2)) return false;
    return true;
}

TEST(Readability, PicturesAreDrawnAtTwiceTheDetailForARatioOfTwo) {
    struct Case {
        const char* name;
        QImage fine, coarse;
    };
    const Case cases[] = {
        {"toolbar 130", artwork::ToolbarStrip(130, 2), artwork::ToolbarStrip(130)},
        {"toolbar 131", artwork::ToolbarStrip(131, 2), artwork::ToolbarStrip(131)},
        {"menu pictures 137", artwork::MenuPictureStrip(137, 2), artwork::MenuPictureStrip(137)},
        {"About 133", AboutPicture(kAboutFernPicture, 2), AboutPicture(kAboutFernPicture)},
        {"About 134", AboutPicture(kAboutTitlePicture, 2), AboutPicture(kAboutTitlePicture)},
    };
    for (const Case& c : cases) {
        // Two null images would satisfy the size check, as 0 by 0 doubled is still 0 by 0, so a
        // missing picture is caught here by name.
        ASSERT_FALSE(c.fine.isNull()) << c.name;
        EXPECT_EQ(c.fine.size(), c.coarse.size() * 2) << c.name;
        EXPECT_FALSE(IsDoubled(c.fine, c.coarse)) << c.name;
    }
    EXPECT_EQ(AboutPicture(kAboutFernPicture, 2).devicePixelRatio(), 2.0);
    // The finer strip must stay palette-based with at most 16 colours; one drawn with smoothed
    // edges in full colour would fail here.
    EXPECT_EQ(artwork::MenuPictureStrip(137, 2).format(), QImage::Format_Indexed8);
    EXPECT_LE(artwork::MenuPictureStrip(137, 2).colorCount(), 16);
}

TEST(Readability, WindowsShowPicturesMadeForTheScreensRatio) {
    // Pictures are made at whole scales, so a fractional screen ratio is rounded up: 1.25 or 1.5
    // asks for 2.
    const int scale = static_cast<int>(std::ceil(qApp->devicePixelRatio()));
    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.LoadIconMenu();
    const QPixmap open = frame.toolbarAction(ID_FILE_OPEN)->icon().pixmap(QSize(26, 24), scale);
    EXPECT_EQ(open.size(), QSize(26, 24) * scale);
    const IconMenuItem& openItem = *frame.iconMenu().popups()[0]->items()[0];
    ASSERT_TRUE(openItem.hasPicture());
    EXPECT_EQ(openItem.pictures.devicePixelRatio(), scale);
    // The device-independent size is the pixel size divided by the ratio. At a scale of 2 the
    // strip holds 32 by 30 pixels and still takes up 16 by 15 in the menu.
    EXPECT_EQ(openItem.pictures.deviceIndependentSize().toSize(), QSize(16, 15));
    AboutDialog about;
    EXPECT_EQ(about.fernPicture()->pixmap().devicePixelRatio(), scale);
    EXPECT_EQ(about.titlePicture()->pixmap().size(), QSize(160, 128) * scale);
}

TEST(Readability, AToolbarButtonLeftWhileADialogWasUpDropsItsHoverFrame) {
    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.resize(700, 400);
    frame.show();
    // The button's place on the screen is mapped to global coordinates later, so the window must
    // really be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QAction* about = frame.toolbarAction(ID_APP_ABOUT);
    auto* button = qobject_cast<QToolButton*>(frame.toolBar()->widgetForAction(about));
    ASSERT_NE(button, nullptr);
    // The handler captures this by reference, so a single connection serves both passes of the
    // loop with the value current at the time.
    bool pointerStays = false;
    // The "dialog": while it is up the pointer moves on, and the button hears nothing of it.
    QObject::connect(&frame, &MainWindow::aboutRequested, &frame, [&] {
        const QPoint centre = button->mapToGlobal(button->rect().center());
        QCursor::setPos(pointerStays ? centre : frame.mapToGlobal(QPoint(600, 350)));
    });
    for (bool stays : {false, true}) {
        pointerStays = stays;
        // Set by hand, because no real enter event reaches the button in this test.
        button->setAttribute(Qt::WA_UnderMouse, true);  // the pointer was on it for the click
        // The signal is handled by direct call on the same thread, so the pointer has already been
        // moved by the time trigger() returns and underMouse() is read. The spot (600, 350) is
        // inside the 700 by 400 window but off the button.
        about->trigger();
        EXPECT_EQ(button->underMouse(), stays) << (stays ? "still over it" : "gone elsewhere");
    }
}

}  // namespace
