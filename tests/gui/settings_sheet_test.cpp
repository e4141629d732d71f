// The "Basic Options" sheet: its controls and their places, the exchange with
// the live settings, the range checks, and what OK and Cancel keep.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "platform/Profile.h"
#include "shell/DataExchange.h"
#include "shell/DialogFont.h"
#include "shell/DialogUnits.h"
#include "shell/MiscPage.h"
#include "shell/SettingsDialog.h"
#include "shell/SettingsPage.h"
#include "shell/SpinButton.h"
#include "support/Fixtures.h"
#include "views/AppSettings.h"

namespace {

// Drives a real SettingsDialog over a profile held in memory. Open puts one set of values in the
// profile and another in the sheet's live settings, so a test can tell which of the two a control
// shows and which an action changes. Leaving the Settings page moves its values into the live
// settings once they pass the range checks; OK goes on to write the profile and Cancel does not.
// The Miscellaneous page is different: a command there changes the live settings at once.
constexpr AppSettings kChosen{Method::MC, ImageSize::Double, 6, 8, 100, 0, 1, 1, resources::Background::Clouds};

// Counts the writes, so a test sees how often OK saved.
class CountingProfile final : public platform::Profile {
public:
    bool Contains(const std::string& s, const std::string& k) const override { return inner.Contains(s, k); }
    int GetInt(const std::string& s, const std::string& k, int fallback) const override {
        return inner.GetInt(s, k, fallback);
    }
    // Only integers are counted, one for each key written, so a single save of all the settings
    // adds as many as there are keys.
    void WriteInt(const std::string& s, const std::string& k, int v) override {
        ++writes;
        inner.WriteInt(s, k, v);
    }
    // Public so that tests can seed and read the stored values directly: a write made here does
    // not pass through the counter.
    platform::MemoryProfile inner;
    int writes = 0;
};

class SheetTest : public ::testing::Test {
protected:
    // Saved values go straight to the inner profile, so writes stays as it was. The live values
    // must be in place before BuildPages, because the pages take their contents from them when
    // they are made; setting them afterwards would leave the controls showing the old ones. May be
    // called again on the same sheet after it has been closed.
    void Open(const AppSettings& live, const AppSettings& saved) {
        SaveSettings(profile.inner, saved);
        sheet.settings() = live;
        sheet.BuildPages();
        sheet.show();
    }
    SettingsPage* settingsPage() { return static_cast<SettingsPage*>(sheet.page(0)); }
    // The cast is unchecked, and page 1 does not exist until it is first shown: call SelectPage(1)
    // before using the result.
    MiscPage* miscPage() { return static_cast<MiscPage*>(sheet.page(1)); }
    // Reads the profile back through LoadSettings, so a comparison covers the stored form and not
    // just the sheet's copy. Reading adds nothing to the count.
    AppSettings Saved() {
        AppSettings s;
        LoadSettings(profile.inner, s);
        return s;
    }

    // Declared before the sheet, which is built on it and writes to it on OK: members are made in
    // this order and destroyed in reverse, so the profile outlives its user.
    CountingProfile profile;
    SettingsDialog sheet{profile};
    fixtures::MessageRecorder messages;
};

// Blanks around the number and a sign are accepted, but the whole text must be the number.
// Hexadecimal, a blank inside and a value too large for an int (99999999999 against 2147483647)
// give no value at all, not a partial or clipped one.
TEST(DataExchangeRules, ParsesDecimalIntegersOnly) {
    EXPECT_EQ(ParseInteger(QStringLiteral("7")), 7);
    EXPECT_EQ(ParseInteger(QStringLiteral(" -12 ")), -12);
    EXPECT_EQ(ParseInteger(QStringLiteral("+100")), 100);
    for (const char* bad : {"", " ", "-", "7a", "0x10", "1 2", "99999999999"})
        EXPECT_FALSE(ParseInteger(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(RangeMessage(10, 100), QStringLiteral("Please enter an integer between 10 and 100."));
}

TEST(DataExchangeRules, DialogUnitsFollowTheFont) {
    // 52 letters 367 pixels wide: 367 / 26 = 14 twice the average, (14 + 1) / 2 = 7.
    const DialogBaseUnits units = BaseUnitsOf(367, 13);
    EXPECT_EQ(units.x, 7);
    EXPECT_EQ(units.y, 13);
    // 390 / 26 = 15 and (15 + 1) / 2 = 8, where plain halving would give 7.
    EXPECT_EQ(BaseUnitsOf(390, 13).x, 8);  // 15 rounds up
    // Each edge is mapped on its own: 77 .. 138 across, 18 .. 37 down.
    EXPECT_EQ(MapDialogRect(units, 44, 11, 35, 12), QRect(77, 18, 61, 19));
    // Right edge: (8 + 35) * 6 / 4 = 64.5, rounded to 65, less the left edge 12 gives 53. In the
    // rectangle above, the height shows why edges are mapped and not sizes: 12 * 13 / 8 = 19.5
    // would round to 20, while the edges 18 and 37 leave 19.
    EXPECT_EQ(MapDialogRect({6, 16}, 8, 13, 35, 8), QRect(12, 26, 53, 16));
    EXPECT_EQ(MulDiv(5, 3, 2), 8);  // 7.5 rounds away from zero
    // The sign does not change the rounding: -7.5 goes to -8, just as 7.5 goes to 8.
    EXPECT_EQ(MulDiv(-5, 3, 2), -8);
}

TEST_F(SheetTest, ShowsTwoPagesWithTheirCaptionsAndADisabledApply) {
    Open(kChosen, kChosen);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Basic Options"));
    ASSERT_EQ(sheet.tabs()->count(), 2);
    EXPECT_EQ(sheet.tabs()->tabText(0), QStringLiteral("Settings"));
    EXPECT_EQ(sheet.tabs()->tabText(1), QStringLiteral("Miscellaneous"));
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    EXPECT_EQ(sheet.pageFont().pointSize(), 8);
    EXPECT_EQ(sheet.pageFont().families(), DialogFontFamilies(QStringLiteral("Comic Sans MS")));
    // Controls stand at their template places in the page font's units.
    const DialogBaseUnits units = BaseUnitsOf(QFontMetrics(sheet.pageFont()));
    EXPECT_EQ(settingsPage()->contrastField()->geometry(), MapDialogRect(units, 44, 11, 35, 12));
    EXPECT_EQ(settingsPage()->rangeSpin()->geometry(), MapDialogRect(units, 174, 104, 8, 12));
    // Two lines below the first three methods' 124 units hold the fourth
    // and its tolerance.
    EXPECT_EQ(settingsPage()->size(), MapDialogRect(units, 0, 0, 219, 146).size());
    // Typing cannot change the number; it moves by the spin button or the arrow keys, which keep
    // it in range.
    EXPECT_TRUE(settingsPage()->contrastField()->isReadOnly());
    EXPECT_EQ(settingsPage()->methodGroup()->button(2)->text(), QStringLiteral("M.C."));
    EXPECT_EQ(settingsPage()->methodGroup()->button(3)->text(), QStringLiteral("Quadtree compression"));
    // The tolerance's spin box is lined up with the range field; it may grow
    // about its middle to what its arrows take.
    const QRect tolerance = MapDialogRect(units, 138, 130, 44, 12);
    EXPECT_EQ(settingsPage()->toleranceField()->geometry().left(), tolerance.left());
    EXPECT_TRUE(settingsPage()->toleranceField()->geometry().contains(tolerance.center()));
}

// The two copies differ only in the background, 1 live and 0 saved, so the selected row tells
// which of them the list was filled from.
TEST_F(SheetTest, PagesShowTheLiveValuesAndTheListShowsTheSavedOne) {
    AppSettings saved = kChosen;
    saved.backgroundImage = resources::Background::Windows2000;
    Open(kChosen, saved);
    SettingsPage* page = settingsPage();
    EXPECT_EQ(page->contrastField()->text(), QStringLiteral("6"));
    EXPECT_EQ(page->brightnessField()->text(), QStringLiteral("8"));
    EXPECT_EQ(page->rangeField()->text(), QStringLiteral("100"));
    EXPECT_EQ(page->methodGroup()->checkedId(), 2);
    EXPECT_EQ(page->sizeGroup()->checkedId(), 1);
    // The spin button keeps a position of its own. It has to start at the field's number, or the
    // first step would jump.
    EXPECT_EQ(page->rangeSpin()->position(), 100);

    ASSERT_TRUE(sheet.SelectPage(1));
    MiscPage* misc = miscPage();
    EXPECT_FALSE(misc->minimizeIconToggle()->isChecked());
    EXPECT_TRUE(misc->startIconToggle()->isChecked());
    EXPECT_TRUE(misc->resumeToggle()->isChecked());
    QListWidget* list = misc->backgroundList();
    // The row number is the stored value: 0, 1 and 2 in this order. Another order here would
    // change what a saved number means.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Windows 2000"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Clouds"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Black image"));
    EXPECT_EQ(list->currentRow(), 0);  // the profile's 0, not the live 1
}

// Contrast starts one below its top and range likewise, brightness one above its bottom. The first
// step therefore reaches the limit and the second must stay there: 5, 6, 6, then 99, 100, 100,
// then 8, 7, 7. No step wraps round to the other end.
TEST_F(SheetTest, SpinsStepInsideTheirRangeAndWriteTheirField) {
    AppSettings live = kChosen;
    live.contrastBits = 5;
    live.range = 99;
    Open(live, live);
    SettingsPage* page = settingsPage();
    page->contrastSpin()->Step(+1);
    EXPECT_EQ(page->contrastField()->text(), QStringLiteral("6"));
    page->contrastSpin()->Step(+1);
    EXPECT_EQ(page->contrastField()->text(), QStringLiteral("6"));
    // The key goes to the field, not to the spin button: the field hands its arrow keys on
    // although it is read-only itself.
    QTest::keyClick(page->rangeField(), Qt::Key_Up);
    EXPECT_EQ(page->rangeField()->text(), QStringLiteral("100"));
    QTest::keyClick(page->rangeField(), Qt::Key_Up);
    EXPECT_EQ(page->rangeField()->text(), QStringLiteral("100"));
    QTest::keyClick(page->brightnessField(), Qt::Key_Down);
    EXPECT_EQ(page->brightnessField()->text(), QStringLiteral("7"));
    QTest::keyClick(page->brightnessField(), Qt::Key_Down);
    EXPECT_EQ(page->brightnessField()->text(), QStringLiteral("7"));
}

TEST_F(SheetTest, AValueOutsideItsRangeKeepsThePageWithTheMessageAndTheFocus) {
    struct Case {
        // A pointer to a member, so one loop can spoil a different field of the live settings in
        // each case and later find the control that belongs to it.
        int AppSettings::*field;
        int value;
        const char* message;
    };
    // Each value is just one outside its range, which pins the limits as inclusive: 9 and 101
    // above 8 and 100, 4 and 9 below 5 and 10.
    const Case cases[] = {
        {&AppSettings::brightnessBits, 9, "Please enter an integer between 7 and 8."},
        {&AppSettings::contrastBits, 4, "Please enter an integer between 5 and 6."},
        {&AppSettings::range, 101, "Please enter an integer between 10 and 100."},
        {&AppSettings::range, 9, "Please enter an integer between 10 and 100."},
    };
    for (const Case& c : cases) {
        AppSettings live = kChosen;
        // Put straight into the live settings, since the controls themselves cannot step out of
        // range.
        live.*c.field = c.value;
        Open(live, kChosen);
        // focusWidget() answers for the active window only; without this the focus check below
        // could find nothing.
        QApplication::setActiveWindow(&sheet);
        // The recorder keeps its texts through all the cases, so the check is on one more message
        // and not on a total.
        const std::size_t before = messages.texts().size();
        EXPECT_FALSE(sheet.SelectPage(1)) << c.message;
        ASSERT_EQ(messages.texts().size(), before + 1);
        EXPECT_EQ(messages.texts().back(), c.message);
        EXPECT_EQ(messages.messages().back().second, platform::MessageIcon::Exclamation);
        EXPECT_EQ(sheet.activePage(), 0);
        EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
        QLineEdit* expected = c.field == &AppSettings::brightnessBits ? settingsPage()->brightnessField()
                              : c.field == &AppSettings::contrastBits ? settingsPage()->contrastField()
                                                                      : settingsPage()->rangeField();
        // The focus lands on the field that was refused, so the user sees which of the three the
        // message is about.
        EXPECT_EQ(QApplication::focusWidget(), expected) << c.message;
        // OK is refused too, and nothing is written.
        const int writes = profile.writes;
        sheet.accept();
        EXPECT_EQ(profile.writes, writes);
        EXPECT_TRUE(sheet.isVisible());
        // Closes the sheet without reading the page, whose value is still out of range; the next
        // case opens it again with new pages.
        sheet.reject();
    }
}

TEST_F(SheetTest, BrightnessIsCheckedBeforeContrastAndOneMessageShows) {
    // Both values are out of range. Comparing the whole list with a single text proves the order
    // of the checks and that the first refusal ends them.
    AppSettings live = kChosen;
    live.contrastBits = 9;
    live.brightnessBits = 9;
    Open(live, kChosen);
    EXPECT_FALSE(sheet.SelectPage(1));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Please enter an integer between 7 and 8."});
}

// The method buttons have the ids 0 to 3, so 5 and -3 match none. An empty group is not refused
// like a number out of range: OK goes through, and the -1 that Qt gives for no checked button
// replaces the old value both live and in the profile.
TEST_F(SheetTest, RadioValuesOutsideTheirGroupShowNoneAndReadBackAsMinusOne) {
    AppSettings live = kChosen;
    live.compressionMethod = Method{5};
    live.imageSize = ImageSize{-3};
    Open(live, kChosen);
    EXPECT_EQ(settingsPage()->methodGroup()->checkedId(), -1);
    EXPECT_EQ(settingsPage()->sizeGroup()->checkedId(), -1);
    sheet.accept();
    EXPECT_EQ(sheet.settings().compressionMethod, Method{-1});
    EXPECT_EQ(sheet.settings().imageSize, ImageSize{-1});
    EXPECT_EQ(Saved().compressionMethod, Method{-1});
}

// Changing pages is enough to commit a page to the live settings, and Cancel does not take that
// back. Live and saved values may thus differ after the sheet has closed: 5 against 6 here.
TEST_F(SheetTest, LeavingAPageKeepsItsChangesLiveAndCancelDoesNotSaveThem) {
    Open(kChosen, kChosen);
    settingsPage()->contrastSpin()->Step(-1);
    ASSERT_TRUE(sheet.SelectPage(1));
    sheet.reject();
    EXPECT_EQ(sheet.settings().contrastBits, 5);  // the next encoding uses it
    EXPECT_EQ(Saved().contrastBits, 6);           // the profile keeps the old one
    EXPECT_EQ(profile.writes, 0);
}

// No page change comes before the Cancel, so the controls are never read and both edits go with
// the page.
TEST_F(SheetTest, CancelDropsTheChangesOfTheShownPage) {
    Open(kChosen, kChosen);
    settingsPage()->contrastSpin()->Step(-1);
    settingsPage()->methodGroup()->button(0)->click();
    sheet.reject();
    EXPECT_EQ(sheet.settings(), kChosen);
}

TEST_F(SheetTest, OkWritesTheNineOncePerShownPage) {
    Open(kChosen, kChosen);
    // Sets the count back so that the figure below belongs to this OK alone.
    profile.writes = 0;
    settingsPage()->brightnessSpin()->Step(-1);
    sheet.accept();
    // The second page was never shown, so only the first one saves. Each page shown writes all the
    // settings, not just its own.
    EXPECT_EQ(profile.writes, 10);  // the nine and the tolerance
    EXPECT_EQ(Saved().brightnessBits, 7);

    Open(kChosen, kChosen);
    profile.writes = 0;
    settingsPage()->sizeGroup()->button(2)->click();
    ASSERT_TRUE(sheet.SelectPage(1));
    miscPage()->minimizeIconToggle()->click();
    sheet.accept();
    // Two pages shown, ten writes from each. Writing everything twice does no harm, as the values
    // are the same live settings.
    EXPECT_EQ(profile.writes, 20);
    AppSettings expected = kChosen;
    expected.imageSize = ImageSize::Half;
    expected.minimizeIcon = 1;
    EXPECT_EQ(Saved(), expected);
    EXPECT_EQ(sheet.settings(), expected);
}

TEST_F(SheetTest, TheQuadtreeAndItsToleranceAreChosenAndKeptInTenths) {
    AppSettings live = kChosen;
    live.quadtreeTolerance = 4.5;
    Open(live, kChosen);
    QDoubleSpinBox* tolerance = settingsPage()->toleranceField();
    EXPECT_EQ(tolerance->value(), 4.5);
    // The limits are whole tenths, 1 and 640, in the form the profile stores.
    EXPECT_EQ(tolerance->minimum(), 0.1);
    EXPECT_EQ(tolerance->maximum(), 64.0);
    settingsPage()->methodGroup()->button(3)->click();
    tolerance->setValue(12.3);
    sheet.accept();
    EXPECT_EQ(sheet.settings().compressionMethod, Method::Quadtree);
    EXPECT_EQ(sheet.settings().quadtreeTolerance, 12.3);
    EXPECT_EQ(profile.inner.GetInt("Settings", "Compression method", -1), 3);
    // The profile takes integers only, so 12.3 is kept as 123. Loading must give back exactly
    // 12.3, since the comparison below allows no rounding error.
    EXPECT_EQ(profile.inner.GetInt("Settings", "Quadtree tolerance", -1), 123);
    EXPECT_EQ(Saved().quadtreeTolerance, 12.3);
    // The next showing checks the fourth button.
    sheet.BuildPages();
    EXPECT_EQ(settingsPage()->methodGroup()->checkedId(), 3);
}

// The step changes only the control, and Cancel leaves the live 6 alone. The new page must
// therefore show 6 and not the 5 the old page ended with.
TEST_F(SheetTest, EveryShowingStartsFromTheLiveValues) {
    Open(kChosen, kChosen);
    settingsPage()->contrastSpin()->Step(-1);
    sheet.reject();
    sheet.BuildPages();
    EXPECT_EQ(settingsPage()->contrastField()->text(), QStringLiteral("6"));
    EXPECT_EQ(sheet.page(1), nullptr);  // made when first shown
}

TEST_F(SheetTest, EveryCommandOnTheMiscPageTakesTheListSelection) {
    AppSettings saved = kChosen;
    saved.backgroundImage = resources::Background{7};  // no entry: nothing selected
    Open(kChosen, saved);
    ASSERT_TRUE(sheet.SelectPage(1));
    EXPECT_TRUE(miscPage()->backgroundList()->selectedItems().isEmpty());
    EXPECT_EQ(sheet.settings().backgroundImage, resources::Background::Clouds);  // untouched until a command
    // This click is about another setting, but the handler reads the list as well. With no row
    // selected the background becomes -1, although nobody touched the list.
    miscPage()->resumeToggle()->click();
    EXPECT_EQ(sheet.settings().backgroundImage, resources::Background{-1});
    // Selecting a row counts as a command too, so the live value follows without a change of page.
    miscPage()->backgroundList()->setCurrentRow(1);
    EXPECT_EQ(sheet.settings().backgroundImage, resources::Background::Clouds);
    miscPage()->backgroundList()->setCurrentRow(2);
    sheet.reject();
    // Live at once, whatever closes the sheet; the profile keeps its value.
    EXPECT_EQ(sheet.settings().backgroundImage, resources::Background::Black);
    EXPECT_EQ(profile.inner.GetInt("Options", "Background image", -1), 7);
}

// A toggle knows the values 0, 1 and 2. The 2 shows as not checked and yet comes back as 2 when
// the page is left, so passing through the page does not lose it. The 9 is none of the three and
// becomes 0.
TEST_F(SheetTest, TogglesPassTheirThirdStateAndTurnOtherValuesOff) {
    AppSettings live = kChosen;
    live.minimizeIcon = 2;
    live.resume = 9;
    Open(live, kChosen);
    ASSERT_TRUE(sheet.SelectPage(1));
    EXPECT_FALSE(miscPage()->minimizeIconToggle()->isChecked());
    EXPECT_FALSE(miscPage()->resumeToggle()->isChecked());
    // Already 0 once the page is shown, before any click and before the page is left.
    EXPECT_EQ(sheet.settings().resume, 0);
    ASSERT_TRUE(sheet.SelectPage(0));
    EXPECT_EQ(sheet.settings().minimizeIcon, 2);
    EXPECT_EQ(sheet.settings().resume, 0);
}

}  // namespace
