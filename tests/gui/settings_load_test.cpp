// The nine settings: the start-up load rule over the profile, and the store
// the application keeps them in.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Profile.h"
#include "platform/qt/QtProfile.h"
#include "views/AppSettings.h"

namespace {

// The values are given by position, so they follow the member order of AppSettings. Several
// neighbours are plain integers, and reordering those members would shift values without a compile
// error.
constexpr AppSettings kDefaults{Method::Classical,           ImageSize::Original, 5, 7, 10, 1, 0, 0,
                                resources::Background::Black};
// Each of the nine differs from its default, so a setting that was reset, or never loaded, cannot
// pass for a stored one.
constexpr AppSettings kChosen{Method::MC, ImageSize::Double, 6, 8, 55, 0, 1, 1, resources::Background::Windows2000};
// -7 occurs in neither set above, so a member still holding it after a load was never assigned.
constexpr AppSettings kGarbage{Method{-7}, ImageSize{-7}, -7, -7, -7, -7, -7, -7, resources::Background{-7}};

// Checks the stored side, key by key, where comparing AppSettings checks only the loaded side. The
// fallback of -99 matches no expected value, so a key that cannot be read shows up as a mismatch.
void ExpectProfileHolds(const platform::Profile& profile, const AppSettings& expected) {
    for (const SettingKey& k : kSettingKeys) {
        EXPECT_TRUE(profile.Contains(k.section, k.key)) << k.key;
        EXPECT_EQ(profile.GetInt(k.section, k.key, -99), k.get(expected)) << k.key;
    }
}

// A profile that keeps nothing, as a store that cannot be written.
class ForgetfulProfile final : public platform::Profile {
public:
    bool Contains(const std::string&, const std::string&) const override { return false; }
    // Handing back the caller's fallback makes each key look absent, even straight after it was
    // written.
    int GetInt(const std::string&, const std::string&, int fallback) const override { return fallback; }
    void WriteInt(const std::string&, const std::string&, int) override {}
};

TEST(SettingsLoadRule, EmptyProfileGetsTheNineDefaultsWrittenAndLoaded) {
    platform::MemoryProfile profile;
    AppSettings settings = kGarbage;
    LoadSettingsAtStartUp(profile, settings);
    EXPECT_EQ(settings, kDefaults);
    ExpectProfileHolds(profile, kDefaults);
    // Pins the stored numbers themselves: Classical is 0 and Black is 2. Renumbering either enum
    // would give profiles already saved another meaning.
    EXPECT_EQ(profile.GetInt("Settings", "Compression method", -1), 0);
    EXPECT_EQ(profile.GetInt("Options", "Background image", -1), 2);
}

// The tolerance has a key of its own beside the nine: a profile of the nine
// alone (an earlier version's) loads as it is, with the default tolerance,
// and one the load rule would not count can never reset the nine.
TEST(SettingsLoadRule, TheToleranceBesideTheNineNeverResetsThem) {
    AppSettings chosen = kChosen;
    chosen.compressionMethod = Method::Quadtree;
    // Stored tenths from 1 to 640 count, so 123 reads as 12.3. An absent key, 0, 641 and -5 all
    // fall back to 6.0 without LoadSettings reporting failure.
    const struct {
        std::optional<int> stored;  // tenths; none: the key is absent
        double read;
    } cases[] = {{std::nullopt, 6.0}, {123, 12.3}, {1, 0.1}, {640, 64.0}, {100, 10.0}, {0, 6.0}, {641, 6.0}, {-5, 6.0}};
    for (const auto& c : cases) {
        platform::MemoryProfile profile;
        SaveSettings(profile, chosen);
        // Removed after the save, so the absent case is really absent whatever SaveSettings writes
        // beside the nine.
        profile.Remove(kToleranceSection, kToleranceKey);
        if (c.stored) profile.WriteInt(kToleranceSection, kToleranceKey, *c.stored);
        AppSettings settings = kGarbage;
        EXPECT_TRUE(LoadSettings(profile, settings)) << c.read;
        EXPECT_EQ(settings.compressionMethod, Method::Quadtree);
        // The comparison is exact: 123 divided by 10.0 gives the same double as the literal 12.3.
        EXPECT_EQ(settings.quadtreeTolerance, c.read);
        // Loading again by the start-up rule shows that a tolerance out of range does not cause
        // the nine to be rewritten with defaults.
        LoadSettingsAtStartUp(profile, settings);
        ExpectProfileHolds(profile, chosen);
    }
    // Kept to the nearest tenth, within its range.
    platform::MemoryProfile profile;
    // 12.34 is 123.4 tenths and is kept as 123; 0.04 would round to 0 and is raised to the lowest
    // value, 1; 99.0 is lowered to 640.
    for (const auto& [given, tenths] : {std::pair{12.34, 123}, {0.04, 1}, {99.0, 640}}) {
        WriteTolerance(profile, given);
        EXPECT_EQ(profile.GetInt(kToleranceSection, kToleranceKey, -1), tenths) << given;
    }
}

TEST(SettingsLoadRule, AllNinePresentAreLoadedAsStored) {
    platform::MemoryProfile profile;
    SaveSettings(profile, kChosen);
    AppSettings settings = kGarbage;
    LoadSettingsAtStartUp(profile, settings);
    EXPECT_EQ(settings, kChosen);
    ExpectProfileHolds(profile, kChosen);
}

TEST(SettingsLoadRule, AnyOneKeyMissingResetsAllNine) {
    // Each pass starts from a new, fully saved profile, so exactly one key is missing at a time.
    for (const SettingKey& missing : kSettingKeys) {
        platform::MemoryProfile profile;
        SaveSettings(profile, kChosen);
        profile.Remove(missing.section, missing.key);
        AppSettings settings = kGarbage;
        LoadSettingsAtStartUp(profile, settings);
        EXPECT_EQ(settings, kDefaults) << "without " << missing.key;
        ExpectProfileHolds(profile, kDefaults);
    }
}

TEST(SettingsLoadRule, StoredRangeOf100IsKept) {
    platform::MemoryProfile profile;
    AppSettings chosen = kChosen;
    // 100 is also what an absent key reads as during a load, so Range is the one setting where a
    // stored 100 has to be told apart from no value.
    chosen.range = 100;
    SaveSettings(profile, chosen);
    AppSettings settings = kGarbage;
    LoadSettingsAtStartUp(profile, settings);
    EXPECT_EQ(settings, chosen);
    EXPECT_EQ(profile.GetInt("Settings", "Range", -1), 100);
}

TEST(SettingsLoadRule, AnyOtherKeyHolding100ResetsAllNine) {
    for (const SettingKey& k : kSettingKeys) {
        // Range is left out because 100 is a proper value there. For each other key it counts as
        // absent, although the key exists.
        if (std::string_view(k.key) == "Range") continue;
        platform::MemoryProfile profile;
        SaveSettings(profile, kChosen);
        profile.WriteInt(k.section, k.key, 100);
        AppSettings settings = kGarbage;
        LoadSettingsAtStartUp(profile, settings);
        EXPECT_EQ(settings, kDefaults) << k.key << " = 100";
    }
}

TEST(SettingsLoadRule, LoadStopsAtTheFirstAbsentKeyAndLeavesTheRest) {
    platform::MemoryProfile profile;
    SaveSettings(profile, kChosen);
    // The checks below show the order of loading: method and size come before Contrast and are
    // filled in, Contrast takes the 100 that marks absence, and what comes after keeps its -7. A
    // failed load therefore leaves a mixture, which the caller has to replace.
    profile.Remove("Settings", "Contrast");
    AppSettings settings = kGarbage;
    EXPECT_FALSE(LoadSettings(profile, settings));
    EXPECT_EQ(settings.compressionMethod, Method::MC);
    EXPECT_EQ(settings.imageSize, ImageSize::Double);
    EXPECT_EQ(settings.contrastBits, 100);   // what the absent key read as
    EXPECT_EQ(settings.brightnessBits, -7);  // never read
    EXPECT_EQ(settings.backgroundImage, resources::Background{-7});
}

TEST(SettingsLoadRule, WritingDefaultsLeavesTheLiveValues) {
    platform::MemoryProfile profile;
    SaveSettings(profile, kChosen);
    AppSettings settings = kChosen;
    // Only the profile changes here; a caller that also wants the defaults live has to load them
    // afterwards.
    WriteDefaultSettings(profile);
    EXPECT_EQ(settings, kChosen);
    ExpectProfileHolds(profile, kDefaults);
}

// Reading back after writing the defaults finds nothing here, so the settings must end at their
// defaults without help from the store.
TEST(SettingsLoadRule, AProfileThatKeepsNothingLeavesTheDefaults) {
    ForgetfulProfile profile;
    AppSettings settings = kGarbage;
    LoadSettingsAtStartUp(profile, settings);
    EXPECT_EQ(settings, kDefaults);
}

// googletest builds a new fixture for each test, so each has its own temporary folder, deleted
// with the fixture, and no test sees another's file.
class QtProfileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString file() const { return folder.filePath(QStringLiteral("Tessaran.conf")); }
};

TEST_F(QtProfileTest, KeepsIntegersBySectionAndKeyAcrossInstances) {
    ASSERT_TRUE(folder.isValid());
    {
        // The inner scope ends this profile before the next one opens the file; a QSettings writes
        // its pending changes when it is destroyed.
        platform::QtProfile profile(file());
        EXPECT_FALSE(profile.Contains("Settings", "Range"));
        EXPECT_EQ(profile.GetInt("Settings", "Range", 100), 100);
        SaveSettings(profile, kChosen);
        profile.WriteInt("Options", "Range", 33);  // same key, other section
    }
    platform::QtProfile again(file());
    AppSettings settings = kGarbage;
    // The 33 stored under Options must not leak into the loaded range, which is still 55.
    EXPECT_TRUE(LoadSettings(again, settings));
    EXPECT_EQ(settings, kChosen);
    EXPECT_EQ(again.GetInt("Options", "Range", -1), 33);
    EXPECT_EQ(again.GetInt("Settings", "Range", -1), 55);
}

// The main window's layout is a byte string beside the integers; bytes of
// every value come back as written, and an integer is not taken for bytes.
TEST_F(QtProfileTest, KeepsByteStringsAcrossInstancesAndTellsThemFromIntegers) {
    ASSERT_TRUE(folder.isValid());
    std::vector<std::uint8_t> bytes(300);
    // 7 and 256 share no factor, so the first 256 bytes take each value from 0 to 255 once, zero
    // included; the other 44 repeat the start of the pattern.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    {
        platform::QtProfile profile(file());
        EXPECT_FALSE(profile.GetBytes("Window", "Docks"));
        profile.WriteBytes("Window", "Docks", bytes);
        profile.WriteInt("Window", "Left", 12);
    }
    platform::QtProfile again(file());
    EXPECT_EQ(again.GetBytes("Window", "Docks"), bytes);
    // The key exists but holds an integer, so asking for bytes gives an empty result and not the
    // number's text.
    EXPECT_FALSE(again.GetBytes("Window", "Left"));
    EXPECT_EQ(again.GetInt("Window", "Left", -1), 12);
}

TEST_F(QtProfileTest, AValueThatIsNoNumberReadsAsAbsent) {
    ASSERT_TRUE(folder.isValid());
    platform::QtProfile profile(file());
    AppSettings chosen = kChosen;
    chosen.range = 100;
    SaveSettings(profile, chosen);
    // Writes through the underlying QSettings, where section and key are joined by a slash,
    // because WriteInt could not store text.
    profile.settings().setValue(QStringLiteral("Settings/Range"), QStringLiteral("lots"));
    EXPECT_TRUE(profile.Contains("Settings", "Range"));
    // Contains alone does not prove a usable number: the key is there, yet GetInt gives the
    // fallback. A second fallback would show the same, which is how it differs from a stored 100.
    EXPECT_EQ(profile.GetInt("Settings", "Range", 100), 100);
    // A Range that is text is no stored 100: the rule resets all nine.
    AppSettings settings = kGarbage;
    LoadSettingsAtStartUp(profile, settings);
    EXPECT_EQ(settings, kDefaults);
    EXPECT_EQ(profile.GetInt("Settings", "Range", -1), 10);
}

TEST_F(QtProfileTest, TheApplicationStoreSitsUnderKelmarTessaran) {
    // Built without a path this opens the application's real store, so the test only asks for its
    // names and format and writes nothing.
    platform::QtProfile profile;
    EXPECT_EQ(profile.settings().organizationName(), QStringLiteral("KELMAR"));
    EXPECT_EQ(profile.settings().applicationName(), QStringLiteral("Tessaran"));
    EXPECT_EQ(profile.settings().format(), QSettings::NativeFormat);
}

}  // namespace
