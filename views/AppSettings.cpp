/*
 * Carries the user's settings between an AppSettings and the profile by way of one table, whose
 * rows pair a section, key and default with functions that get and set the field. Loading, saving
 * and writing defaults walk the same table, so a new row takes part in all three. The tolerance
 * travels beside it as whole tenths. At start-up a failed load writes the table's defaults and
 * loads again.
 */
#include "views/AppSettings.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Profile.h"

namespace {

// The key of a field: the codes go to and from the profile as their numbers.
template <auto Field>
constexpr SettingKey Key(const char* section, const char* key, int defaultValue) {
    using Value = std::remove_reference_t<decltype(std::declval<AppSettings&>().*Field)>;
    // Field is a template argument, so the lambdas capture nothing and convert to plain function
    // pointers. The casts check no range.
    return {section, key, defaultValue, [](const AppSettings& s) { return static_cast<int>(s.*Field); },
            [](AppSettings& s, int value) { s.*Field = static_cast<Value>(value); }};
}

}  // namespace

const std::array<SettingKey, 9> kSettingKeys{{
    Key<&AppSettings::compressionMethod>("Settings", "Compression method", 0),
    Key<&AppSettings::imageSize>("Settings", "Image size", 0),
    Key<&AppSettings::contrastBits>("Settings", "Contrast", 5),
    Key<&AppSettings::brightnessBits>("Settings", "Brightness", 7),
    Key<&AppSettings::range>("Settings", "Range", 10),
    Key<&AppSettings::minimizeIcon>("Options", "Minimize icon", 1),
    Key<&AppSettings::startIcon>("Options", "Start icon", 0),
    Key<&AppSettings::resume>("Options", "Resume", 0),
    Key<&AppSettings::backgroundImage>("Options", "Background image", 2),
}};

namespace {

// True when the key is there and holds a number: a read with two different
// fallbacks gives the same value only when it comes from the profile.
bool HoldsNumber(const platform::Profile& profile, const SettingKey& k) {
    return profile.Contains(k.section, k.key) &&
           profile.GetInt(k.section, k.key, -1) == profile.GetInt(k.section, k.key, -2);
}

}  // namespace

// Rounds first, then limits, both in tenths: 6.04 becomes 60 and returns as 6.0, while 70.0 is
// held at 640 and returns as 64.0.
double KeptTolerance(double tolerance) {
    const double tenths = std::round(tolerance * 10.0);
    return std::clamp(tenths, quadtree::kMinimumTolerance * 10.0, quadtree::kMaximumTolerance * 10.0) / 10.0;
}

double ReadTolerance(const platform::Profile& profile) {
    const int tenths = profile.GetInt(kToleranceSection, kToleranceKey, 0);
    const double tolerance = tenths / 10.0;
    // A stored number out of range gives the default, not the nearest limit: 700 tenths reads as
    // the default.
    if (!profile.Contains(kToleranceSection, kToleranceKey) || tolerance < quadtree::kMinimumTolerance ||
        tolerance > quadtree::kMaximumTolerance)
        return quadtree::kDefaultTolerance;
    return tolerance;
}

void WriteTolerance(platform::Profile& profile, double tolerance) {
    profile.WriteInt(kToleranceSection, kToleranceKey, static_cast<int>(std::lround(KeptTolerance(tolerance) * 10.0)));
}

bool LoadSettings(const platform::Profile& profile, AppSettings& settings) {
    settings.quadtreeTolerance = ReadTolerance(profile);
    for (const SettingKey& k : kSettingKeys) {
        const int value = profile.GetInt(k.section, k.key, kAbsentSetting);
        // Stored before the check, so a failed load leaves its mark: with "Contrast" absent, the
        // method and size are loaded, contrastBits is 100 and the later fields are untouched.
        k.set(settings, value);
        // The string_view compares the characters; == on two const char* would compare addresses.
        const bool mayHold100 = std::string_view(k.key) == "Range";
        if (mayHold100 ? !HoldsNumber(profile, k) : value == kAbsentSetting) return false;
    }
    return true;
}

// The tolerance is not written, so one already in the profile survives.
void WriteDefaultSettings(platform::Profile& profile) {
    for (const SettingKey& k : kSettingKeys) profile.WriteInt(k.section, k.key, k.defaultValue);
}

void SaveSettings(platform::Profile& profile, const AppSettings& settings) {
    for (const SettingKey& k : kSettingKeys) profile.WriteInt(k.section, k.key, k.get(settings));
    WriteTolerance(profile, settings.quadtreeTolerance);
}

void LoadSettingsAtStartUp(platform::Profile& profile, AppSettings& settings) {
    if (LoadSettings(profile, settings)) return;
    WriteDefaultSettings(profile);
    // Also clears the 100 that the failed read left in a field, and resets the tolerance.
    if (!LoadSettings(profile, settings)) settings = AppSettings{};
}
