// The icon menu: loading the menu table with its level stack, the pictures of
// toolbar 137, the shortcut column, the sizes, the geometry of both looks, the
// look choice, and what the painting puts where.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "artwork/Pictures.h"
#include "iconmenu/IconMenu.h"
#include "iconmenu/MenuColours.h"
#include "iconmenu/MenuGeometry.h"
#include "iconmenu/MenuPictures.h"
#include "resources/MenuTable.h"

namespace {

using namespace iconmenu;
using resources::kMenuEnd;
using resources::kMenuPopup;
using resources::MenuTemplateItem;

// Ten pixels a character: the blank included.
int TenPerCharacter(const QString& text) { return 10 * static_cast<int>(text.size()); }

// Gives the stored texts with their & marks and tabs, for one level only; popups below it are not
// entered.
QStringList Texts(const IconMenu& menu) {
    QStringList texts;
    for (const auto& item : menu.items()) texts << item->text;
    return texts;
}

TEST(IconMenuLoading, Menu128BuildsTheTreeOfTheTable) {
    IconMenu menu;
    ASSERT_TRUE(menu.LoadFromResource(128));
    ASSERT_EQ(menu.items().size(), 3u);
    ASSERT_EQ(menu.popups().size(), 3u);
    // Only the top menu has settings of its own; the popups the loader creates below it take part
    // in their parent's, as the next block checks.
    EXPECT_FALSE(menu.m_sharesParentSettings);
    const QStringList titles{QStringLiteral("&File"), QStringLiteral("&Tessaran"), QStringLiteral("&Help")};
    EXPECT_EQ(Texts(menu), titles);
    // Compared as a whole, so this also says that titles of the top level lack MF_OWNERDRAW,
    // unlike the entries inside popups.
    for (const auto& item : menu.items()) EXPECT_EQ(item->flags, MF_STRING | MF_BYPOSITION | MF_POPUP);

    const IconMenu& file = *menu.popups()[0];
    EXPECT_TRUE(file.m_sharesParentSettings);
    ASSERT_EQ(file.items().size(), 4u);
    EXPECT_EQ(file.items()[0]->commandId, 57601u);
    EXPECT_EQ(file.items()[1]->commandId, 57604u);
    EXPECT_EQ(file.items()[2]->flags, MF_SEPARATOR | MF_OWNERDRAW);
    EXPECT_EQ(file.items()[3]->commandId, 57665u);
    // Only the beginning is compared because the stored label may carry blanks that line up the
    // shortcut column; LabelOf keeps them.
    EXPECT_TRUE(iconmenu::LabelOf(file.items()[0]->text).startsWith(QStringLiteral("&Open...")));
    EXPECT_EQ(iconmenu::ShortcutOf(file.items()[0]->text), QStringLiteral("Ctrl+O"));

    const IconMenu& tessaran = *menu.popups()[1];
    ASSERT_EQ(tessaran.items().size(), 2u);
    EXPECT_EQ(tessaran.items()[0]->commandId, 32773u);
    ASSERT_NE(tessaran.items()[1]->popup, nullptr);
    // A popup inside a popup is drawn by the program like a command, and unlike a title it has no
    // MF_BYPOSITION.
    EXPECT_EQ(tessaran.items()[1]->flags, MF_POPUP | MF_OWNERDRAW);
    const IconMenu& window = *tessaran.items()[1]->popup;
    ASSERT_EQ(window.items().size(), 3u);
    EXPECT_EQ(window.items()[2]->commandId, 57649u);

    const IconMenu& help = *menu.popups()[2];
    ASSERT_EQ(help.items().size(), 3u);
    EXPECT_EQ(help.items()[0]->commandId, 57666u);
    EXPECT_EQ(help.items()[2]->commandId, 57664u);
    // Every command item is drawn by the program and no record keeps the end flag.
    for (const IconMenu* popup : {&file, &tessaran, &window, &help})
        for (const auto& item : popup->items()) {
            EXPECT_TRUE(item->flags & MF_OWNERDRAW);
            EXPECT_FALSE(item->flags & kMenuEnd);
        }
}

TEST(IconMenuLoading, TheLevelStackClosesEveryEndedLevel) {
    // A popup that is the last of its level and itself ends in a popup that is
    // the last: one end flag closes three levels; the next item is a title.
    const MenuTemplateItem items[] = {
        {kMenuPopup, 0, u"&A"},
        {0, 1, u"a1"},
        {kMenuPopup | kMenuEnd, 0, u"&B"},
        {0, 2, u"b1"},
        {kMenuPopup | kMenuEnd, 0, u"&C"},
        {kMenuEnd, 3, u"c1"},
        {kMenuPopup | kMenuEnd, 0, u"&D"},
        {kMenuEnd, 4, u"d1"},
        {0, 5, u"never read: the stack is empty"},
    };
    // Traced through the table: &A, &B and &C each open a level, and c1 ends that of &C. As &C was
    // the last of &B, and &B the last of &A, those two close with it and &D lands at the top. d1
    // then ends &D and, &D being the last title, the top level too.
    IconMenu menu;
    ASSERT_TRUE(menu.LoadFromResource(items));
    ASSERT_EQ(menu.items().size(), 2u);
    const IconMenu& a = *menu.items()[0]->popup;
    // The counts show where each entry went: a1 and &B in the first popup, b1 and &C in the
    // second, c1 alone in the third. A level closed too early or too late would shift them.
    ASSERT_EQ(a.items().size(), 2u);
    const IconMenu& b = *a.items()[1]->popup;
    ASSERT_EQ(b.items().size(), 2u);
    const IconMenu& c = *b.items()[1]->popup;
    ASSERT_EQ(c.items().size(), 1u);
    EXPECT_EQ(c.items()[0]->commandId, 3u);
    const IconMenu& d = *menu.items()[1]->popup;
    ASSERT_EQ(d.items().size(), 1u);
    // The loader has to stop when its stack runs empty, not at the end of the array, so command 5
    // must not be found anywhere.
    EXPECT_TRUE(menu.FindItems(5).empty());
}

TEST(IconMenuLoading, UnknownResourcesAreRefused) {
    IconMenu menu;
    EXPECT_FALSE(menu.LoadFromResource(130));
    // A refused load leaves the menu usable: the same object then loads a known table.
    ASSERT_TRUE(menu.LoadFromResource(128));
    // One unknown toolbar is enough to refuse the whole call, even behind a known one. The known
    // one by itself is accepted afterwards on the same menu.
    const int unknown[] = {137, 138};
    EXPECT_FALSE(menu.AddToolbarPictures(unknown, 2));
    const int known[] = {137};
    EXPECT_TRUE(menu.AddToolbarPictures(known, 1));
}

TEST(IconMenuPictures, EveryCommandItemGetsItsToolbarPicture) {
    IconMenu menu;
    ASSERT_TRUE(menu.LoadFromResource(128));
    const int toolbars[] = {137};
    ASSERT_TRUE(menu.AddToolbarPictures(toolbars, 1));
    // The expected pictures go through the same colour replacement with the menu's own palette, so
    // this test is about which piece each item gets; the replacement itself is tested below.
    const QImage bitmap =
        PrepareToolbarBitmap(artwork::MenuPictureStrip(137), SystemColours::FromPalette(menu.palette()));
    // The position in this list is the position in the strip: 32773 stands at index 3 and so owns
    // the pixels from x = 48 to 63.
    const unsigned order[] = {57601, 57604, 57666, 32773, 57665, 57650, 57651, 57664, 57649};
    for (int i = 0; i < 9; ++i) {
        const auto items = menu.FindItems(order[i]);
        ASSERT_EQ(items.size(), 1u) << order[i];
        const IconMenuItem& item = *items[0];
        EXPECT_TRUE(item.hasPicture()) << order[i];
        // Each item holds a picture cut out for it alone, 16 by 15, so slot and number are 0 for
        // all nine and do not tell the place in the strip.
        EXPECT_EQ(item.pictureSlot, 0);
        EXPECT_EQ(item.pictureNumber, 0);
        EXPECT_EQ(item.flags & MF_BYPOSITION, 0u);
        EXPECT_EQ(item.pictures.size(), QSize(16, 15));
        // QImage counts images of different formats as unequal, so the item's picture is converted
        // to ARGB32 before it is compared with the piece of the strip.
        EXPECT_EQ(item.pictures.toImage().convertToFormat(QImage::Format_ARGB32), bitmap.copy(16 * i, 0, 16, 15))
            << "picture " << i;
    }
    const IconMenu& tessaran = *menu.popups()[1];
    EXPECT_FALSE(tessaran.items()[1]->hasPicture());  // "&Window"
    // An item without a picture is marked by -1, because 0 is a valid number.
    EXPECT_EQ(tessaran.items()[1]->pictureNumber, -1);
    EXPECT_FALSE(menu.popups()[0]->items()[2]->hasPicture());  // separator
}

TEST(IconMenuPictures, SixteenColoursBecomeTheSystemColoursAndTheFaceIsClear) {
    SystemColours c;
    // Twelve different channel values, so that two colours swapped, or red and blue within one,
    // cannot go unnoticed.
    c.btnText = QColor(1, 2, 3);
    c.btnShadow = QColor(4, 5, 6);
    c.btnFace = QColor(7, 8, 9);
    c.btnHighlight = QColor(10, 11, 12);
    QImage strip(5, 1, QImage::Format_Indexed8);
    // One pixel for each case: black becomes the text colour, mid grey the shadow, light grey
    // turns clear and white becomes the highlight. Red is none of the four and has to pass through
    // unchanged.
    strip.setColorTable({0xFF000000, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFF0000});
    for (int x = 0; x < 5; ++x) strip.setPixel(x, 0, static_cast<uint>(x));
    const QImage out = PrepareToolbarBitmap(strip, c);
    EXPECT_EQ(out.pixel(0, 0), c.btnText.rgb());
    EXPECT_EQ(out.pixel(1, 0), c.btnShadow.rgb());
    // Only the alpha is checked, as the colour of a fully clear pixel has no effect.
    EXPECT_EQ(qAlpha(out.pixel(2, 0)), 0);
    EXPECT_EQ(out.pixel(3, 0), c.btnHighlight.rgb());
    EXPECT_EQ(out.pixel(4, 0), 0xFFFF0000u);
}

TEST(IconMenuPictures, InkIsWhatIsNeitherFaceNorHighlight) {
    SystemColours c;
    c.btnFace = QColor(192, 192, 192);
    c.btnHighlight = Qt::white;
    c.btnShadow = QColor(128, 128, 128);
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, 0xFF000000);  // ink
    picture.setPixel(1, 0, 0xFFFFFFFF);  // highlight: no ink
    picture.setPixel(2, 0, 0x00000000);  // clear: no ink
    picture.setPixel(3, 0, 0xFF0000FF);  // ink
    const InkMask mask = EmbossInk(picture, c);
    EXPECT_EQ(mask.ink, (std::vector<unsigned char>{1, 0, 0, 1}));

    // Just large enough: the four mask pixels start at x = 1, and their second copy, one pixel
    // right and down, ends at (5, 2), the last pixel of the canvas.
    QImage canvas(6, 3, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    PaintEmbossed(p, 1, 1, mask, QColor(50, 60, 70), c);
    // The painter is closed before the pixels are read, so that all drawing has reached the image.
    p.end();
    EXPECT_EQ(canvas.pixel(1, 1), c.btnShadow.rgb());     // ink in place
    EXPECT_EQ(canvas.pixel(2, 2), c.btnHighlight.rgb());  // ink shifted right and down
    // Mask pixel 1 has no ink, so the background colour shows in its place. The ink of mask pixels
    // 0 and 3 lands at x = 1 and 4 in shadow, and at x = 2 and 5 one row lower in highlight.
    EXPECT_EQ(canvas.pixel(2, 1), QColor(50, 60, 70).rgb());
    EXPECT_EQ(canvas.pixel(4, 1), c.btnShadow.rgb());
    EXPECT_EQ(canvas.pixel(5, 2), c.btnHighlight.rgb());
}

TEST(IconMenuText, ShortcutsLineUpBehindTheWidestLabel) {
    QString open = QStringLiteral("&Open...\tCtrl+O");
    QString save = QStringLiteral("Save &As...");
    QString separator;
    QString exit = QStringLiteral("E&xit\tAlt+F4");
    // The strings are changed in place through these pointers, so they must outlive the call. The
    // empty one stands for a separator and must not disturb the others.
    std::vector<QString*> texts{&open, &save, &separator, &exit};
    AlignShortcuts(texts, TenPerCharacter);
    // The widest label plus a blank is "Save &As... ", 12 characters.
    EXPECT_EQ(open, QStringLiteral("&Open...    \tCtrl+O"));
    EXPECT_EQ(exit, QStringLiteral("E&xit       \tAlt+F4"));
    EXPECT_EQ(save, QStringLiteral("Save &As..."));
    EXPECT_EQ(LabelOf(open), QStringLiteral("&Open...    "));
    // With several tabs the last one counts; with none the shortcut is empty.
    EXPECT_EQ(ShortcutOf(QStringLiteral("a\tb\tc")), QStringLiteral("c"));
    EXPECT_EQ(ShortcutOf(save), QString());
}

TEST(IconMenuGeometry, ItemsMeasureTextPlusTwoPicturesAndSeparatorsHalfALine) {
    const ItemSize separator = MeasureItem(true, QString(), TenPerCharacter, 19);
    EXPECT_EQ(separator.width, 0);
    // The half is rounded down: 19 / 2 gives 9.
    EXPECT_EQ(separator.height, 9);
    const ItemSize item = MeasureItem(false, QStringLiteral("E&xit"), TenPerCharacter, 19);
    // Five characters at 10 pixels, plus a fixed 33 that comes on top of any text.
    EXPECT_EQ(item.width, 50 + 33);
    EXPECT_EQ(item.height, 19);
    // The height is the larger of the line and the picture's 15 + 4 pixels: a line of 17 is raised
    // to 19, one of 24 stays.
    EXPECT_EQ(MeasureItem(false, QStringLiteral("x"), TenPerCharacter, 17).height, 19);  // picture + 4
    EXPECT_EQ(MeasureItem(false, QStringLiteral("x"), TenPerCharacter, 24).height, 24);
    // The full text counts: blanks, tab and shortcut.
    EXPECT_EQ(MeasureItem(false, QStringLiteral("&Open...    \tCtrl+O"), TenPerCharacter, 19).width, 190 + 33);
}

TEST(IconMenuGeometry, PlacesPictureTextAndHighlightInBothLooks) {
    // Left, top, right, bottom, with right and bottom lying just outside. The odd offsets of 10
    // and 100 would show a result that forgot to add the item's own position.
    const Edges item{10, 100, 160, 119};  // 19 high
    const ItemGeometry classic = LayOutItem(item, true, false);
    // The box is 20 wide, the 16 of the picture with 2 on either side, which puts the picture at
    // 12, 102. Text starts 25 pixels in and one pixel higher than the item, and shortcuts end 16
    // before the right edge. The highlight begins one pixel after the box, where the 21 pixel
    // column ends.
    EXPECT_EQ(classic.pictureBox, (Edges{10, 100, 30, 119}));
    EXPECT_EQ(classic.pictureX, 12);
    EXPECT_EQ(classic.pictureY, 102);
    EXPECT_EQ(classic.text, (Edges{35, 99, 160, 118}));
    EXPECT_EQ(classic.shortcut, (Edges{35, 99, 144, 118}));
    EXPECT_EQ(classic.highlight, (Edges{31, 100, 160, 119}));
    EXPECT_EQ(classic.column, (Edges{10, 100, 31, 119}));
    EXPECT_EQ(classic.separatorY, 109);
    EXPECT_EQ(classic.flatSeparatorLeft, 35);

    EXPECT_EQ(LayOutItem(item, false, false).highlight, item);  // no picture: the full width
    // The last argument chooses the flat look, which sets the picture one pixel further right.
    EXPECT_EQ(LayOutItem(item, true, true).pictureX, 13);

    // Taller items centre the picture; shorter ones start it at the top.
    const ItemGeometry tall = LayOutItem(Edges{0, 0, 100, 26}, true, false);
    // 26 - 19 leaves 7 spare pixels, of which half, rounded down to 3, go above the box; the
    // picture sits 2 lower, at 5. At a height of 10 the spare space is negative and counts as 0,
    // so the picture starts at 2 instead of above the item.
    EXPECT_EQ(tall.pictureBox, (Edges{0, 3, 20, 22}));
    EXPECT_EQ(tall.pictureY, 5);
    EXPECT_EQ(LayOutItem(Edges{0, 0, 100, 10}, true, false).pictureY, 2);
}

TEST(IconMenuLook, ChosenFromTheDisplayAndTheColours) {
    const QColor grey(192, 192, 192);
    const QColor white(255, 255, 255);
    // Flat needs both conditions: two different colours and a display of enough bits. Equal
    // colours give Classic even at 32 bits, and different ones do at 8; the last case fails both
    // conditions.
    EXPECT_EQ(ChooseLook(32, grey, grey), MenuLook::Classic);
    EXPECT_EQ(ChooseLook(32, grey, white), MenuLook::Flat);
    EXPECT_EQ(ChooseLook(24, grey, white), MenuLook::Flat);
    EXPECT_EQ(ChooseLook(8, grey, white), MenuLook::Classic);
    EXPECT_EQ(ChooseLook(4, grey, grey), MenuLook::Classic);
}

TEST(IconMenuLook, LightenMovesEachChannelTowardsWhite) {
    struct Case {
        QColor in;
        double f;
        QColor out;
    };
    // Each channel gains the factor's share of its distance to 255 and the fraction is dropped: 49
    // + 0.7 * 206 is 193.2, hence 193, and 197 + 0.7 * 58 is 237.6, hence 237. A factor outside 0
    // to 1 returns the colour unchanged; 1.5 is not cut down to 1, which would give white.
    const Case cases[] = {
        {QColor(0, 0, 0), 0.7, QColor(178, 178, 178)},      {QColor(49, 106, 197), 0.7, QColor(193, 210, 237)},
        {QColor(10, 120, 255), 0.5, QColor(132, 187, 255)}, {QColor(10, 120, 255), 1.0, QColor(255, 255, 255)},
        {QColor(10, 120, 255), 0.0, QColor(10, 120, 255)},  {QColor(10, 120, 255), -0.3, QColor(10, 120, 255)},
        {QColor(10, 120, 255), 1.5, QColor(10, 120, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(Lighten(c.in, c.f).rgb(), c.out.rgb()) << c.f;
}

// Paints one item of a loaded menu into a picture with a known palette.
class IconMenuPainting : public ::testing::Test {
protected:
    void SetUp() override {
        // The table comes first, since the pictures are handed to items that must already exist.
        // If either step fails, the assertion keeps the test body from running.
        ASSERT_TRUE(menu.LoadFromResource(128));
        const int toolbars[] = {137};
        ASSERT_TRUE(menu.AddToolbarPictures(toolbars, 1));
    }
    // The two arguments also decide the look: equal colours lead to Classic, different ones to
    // Flat. To be called before Paint, as it sets the palette the items are drawn with and takes
    // the expected colours from that same palette.
    void UseColours(const QColor& face, const QColor& window) {
        QPalette palette;
        palette.setColor(QPalette::Button, face);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Light, Qt::white);
        palette.setColor(QPalette::Dark, QColor(128, 128, 128));
        for (IconMenu* popup : menu.popups()) popup->setPalette(palette);
        colours = SystemColours::FromPalette(palette);
    }
    QImage Paint(const IconMenuItem& item, bool enabled, bool selected) {
        // The first popup draws whichever item it is given, even one from another popup. That
        // works because UseColours has given all three the same palette.
        const IconMenu& owner = *menu.popups()[0];
        QImage image(120, 19, QImage::Format_RGB32);
        // Magenta is none of the palette's colours, so a pixel that the drawing left out fails
        // every comparison.
        image.fill(Qt::magenta);
        QPainter p(&image);
        owner.DrawItem(p, QRect(0, 0, 120, 19), item, enabled, selected);
        return image;
    }
    const IconMenuItem& open() { return *menu.FindItems(57601)[0]; }
    // The entry that opens the nested popup; it serves as the item without a picture.
    const IconMenuItem& window() { return *menu.popups()[1]->items()[1]; }

    IconMenu menu;
    SystemColours colours;
};

TEST_F(IconMenuPainting, ClassicHighlightLeavesThePictureColumnRaised) {
    UseColours(QColor(192, 192, 192), QColor(192, 192, 192));
    const QImage image = Paint(open(), true, true);
    // The points are chosen to miss text and picture, as they are compared with plain colours.
    // With the item at x = 0 the box covers 0 to 19, x = 20 is the gap, and the highlight starts
    // at 21.
    EXPECT_EQ(image.pixel(100, 1), colours.highlight.rgb());   // beside the column
    EXPECT_EQ(image.pixel(20, 9), colours.btnFace.rgb());      // column gap stays face
    EXPECT_EQ(image.pixel(0, 5), colours.btnHighlight.rgb());  // raised frame, left
    EXPECT_EQ(image.pixel(19, 5), colours.btnShadow.rgb());    // raised frame, right
    EXPECT_EQ(image.pixel(10, 18), colours.btnShadow.rgb());   // raised frame, bottom
    // Without a picture the highlight takes the full width.
    const QImage wide = Paint(window(), true, true);
    // This point lies inside the picture column, which stayed raised in the image before.
    EXPECT_EQ(wide.pixel(1, 9), colours.highlight.rgb());
    // A disabled item under the mouse is still highlighted in the classic look.
    EXPECT_EQ(Paint(open(), false, true).pixel(100, 1), colours.highlight.rgb());
    EXPECT_EQ(Paint(open(), true, false).pixel(100, 1), colours.btnFace.rgb());
}

TEST_F(IconMenuPainting, FlatHighlightIsTintedFramedAndNeverOnDisabledItems) {
    // Face and window differ here, which selects the flat look.
    UseColours(QColor(236, 233, 216), Qt::white);
    const QImage image = Paint(open(), true, true);
    EXPECT_EQ(image.pixel(0, 0), colours.highlight.rgb());  // frame
    EXPECT_EQ(image.pixel(119, 18), colours.highlight.rgb());
    // The inside is lighter than the frame: a highlight of (0, 0, 128) lightened by 0.7 becomes
    // (178, 178, 216).
    EXPECT_EQ(image.pixel(100, 9), Lighten(colours.highlight, 0.7).rgb());
    EXPECT_EQ(image.pixel(1, 9), Lighten(colours.highlight, 0.7).rgb());  // over the column too

    const QImage plain = Paint(open(), true, false);
    EXPECT_EQ(plain.pixel(1, 1), colours.btnFace.rgb());   // column
    EXPECT_EQ(plain.pixel(20, 1), colours.btnFace.rgb());  // column is 21 wide
    // The first pixel after the column, which covers 0 to 20; from here on the menu colour is the
    // background.
    EXPECT_EQ(plain.pixel(21, 1), colours.menu.rgb());
    EXPECT_EQ(plain.pixel(110, 1), colours.menu.rgb());

    // Selected but disabled: the same two backgrounds as for an item the mouse is not on.
    const QImage disabled = Paint(open(), false, true);
    EXPECT_EQ(disabled.pixel(1, 1), colours.btnFace.rgb());
    EXPECT_EQ(disabled.pixel(110, 1), colours.menu.rgb());
}

TEST_F(IconMenuPainting, DisabledPicturesAreEmbossed) {
    UseColours(QColor(192, 192, 192), QColor(192, 192, 192));
    // The area checked is the picture's 15 rows from y = 2, and 17 columns from x = 2: its own 16
    // and one more for the highlight copy shifted to the right. A pixel that kept its original
    // colour would match none of the three.
    const QImage image = Paint(open(), false, false);
    // Every picture pixel is background, shadow or highlight now.
    for (int y = 2; y < 17; ++y)
        for (int x = 2; x < 19; ++x) {
            const QRgb pixel = image.pixel(x, y);
            EXPECT_TRUE(pixel == colours.btnFace.rgb() || pixel == colours.btnShadow.rgb() ||
                        pixel == colours.btnHighlight.rgb())
                << x << "," << y;
        }
}

TEST(IconMenuSizes, PopupsTakeTheMeasuredItemSizes) {
    IconMenu menu;
    ASSERT_TRUE(menu.LoadFromResource(128));
    IconMenu& file = *menu.popups()[0];
    // Worked out from the popup's real font, so the expected heights hold on machines with other
    // fonts.
    const int line = MenuLineHeight(QFontMetrics(file.font()).height());
    const IconMenuItem& open = *file.items()[0];
    const IconMenuItem& separator = *file.items()[2];
    EXPECT_EQ(file.actionGeometry(separator.action).height(), line / 2);
    EXPECT_EQ(file.actionGeometry(open.action).height(), std::max(line, 19));
    // Every item is as wide as the widest, the shortcut item with its blanks.
    const int width = file.MeasureItem(open).width;
    for (const auto& item : file.items()) {
        EXPECT_GE(file.MeasureItem(open).width, file.MeasureItem(*item).width);
        // The separator measures 0 itself, yet it is stretched to the common width like the rest.
        EXPECT_EQ(file.actionGeometry(item->action).width(), width);
    }
    // The action shows the label only; the shortcut lives in the item's text.
    EXPECT_EQ(open.action->text(), QStringLiteral("&Open..."));
    EXPECT_TRUE(open.action->shortcut().isEmpty());
}

}  // namespace
