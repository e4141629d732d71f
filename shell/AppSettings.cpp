/*
 * Moves the settings between the profile and an AppSettings by walking one table that pairs each
 * key with its default and its field. Loading counts as successful only when every key is found.
 * At start-up a failed load rewrites the defaults and loads again.
 */
#include "shell/AppSettings.h"

#include "platform/Profile.h"

const std::array<SettingKey, 9> kSettingKeys{{
    {"Settings", "Compression method", 0, &AppSettings::compressionMethod},
    {"Settings", "Image size", 0, &AppSettings::imageSize},
    {"Settings", "Contrast", 5, &AppSettings::contrastBits},
    {"Settings", "Brightness", 7, &AppSettings::brightnessBits},
    {"Settings", "Range", 10, &AppSettings::range},
    {"Options", "Minimize icon", 1, &AppSettings::minimizeIcon},
    {"Options", "Start icon", 0, &AppSettings::startIcon},
    {"Options", "Resume", 0, &AppSettings::resume},
    {"Options", "Background image", 2, &AppSettings::backgroundImage},
}};

namespace {

// True when the key is there and holds a number: a read with two different
// fallbacks gives the same value only when it comes from the profile.
bool HoldsNumber(const platform::Profile& profile, const SettingKey& k) {
    return profile.Contains(k.section, k.key) &&
           profile.GetInt(k.section, k.key, -1) == profile.GetInt(k.section, k.key, -2);
}

}  // namespace

// Stops at the first missing key: the fields before it are already overwritten, that one holds
// kAbsentSetting and later ones are untouched. After false the caller must not rely on settings.
bool LoadSettings(const platform::Profile& profile, AppSettings& settings) {
    for (const SettingKey& k : kSettingKeys) {
        const int value = profile.GetInt(k.section, k.key, kAbsentSetting);
        settings.*k.field = value;
        // A stored range may equal the fallback value, so comparing cannot show that it is
        // missing; the other keys treat that value as absent.
        const bool mayHold100 = k.field == &AppSettings::range;
        if (mayHold100 ? !HoldsNumber(profile, k) : value == kAbsentSetting) return false;
    }
    return true;
}

void WriteDefaultSettings(platform::Profile& profile) {
    for (const SettingKey& k : kSettingKeys) profile.WriteInt(k.section, k.key, k.defaultValue);
}

void SaveSettings(platform::Profile& profile, const AppSettings& settings) {
    for (const SettingKey& k : kSettingKeys) profile.WriteInt(k.section, k.key, settings.*k.field);
}

void LoadSettingsAtStartUp(platform::Profile& profile, AppSettings& settings) {
    if (LoadSettings(profile, settings)) return;
    // One missing key resets all nine, including those that were stored.
    WriteDefaultSettings(profile);
    // If the defaults cannot be read back either, the half-filled settings give way to the
    // struct's own initial values.
    if (!LoadSettings(profile, settings)) settings = AppSettings{};
}
