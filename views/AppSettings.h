#pragma once
// The nine settings the user chooses once and keeps from run to run, where
// they live in the profile, and the rule that loads them at start-up; and
// beside them the adaptive partition's tolerance, under a key of its own
// that the load rule does not count, so that a profile written without it
// keeps its nine values and reads the tolerance's default.

#include <array>

#include "codec/Method.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "job/DecodingSession.h"
#include "resources/Backgrounds.h"

namespace platform {
class Profile;
}

struct AppSettings {
    // The three codes hold whatever the profile or a page gave them, inside
    // their choices or not: a page shows no choice for a code outside.
    Method compressionMethod = Method::Classical;
    ImageSize imageSize = ImageSize::Original;
    int contrastBits = 5;    // 5 to 6
    int brightnessBits = 7;  // 7 to 8
    int range = 10;          // 10 to 100, percent of the domain positions M.C. samples
    int minimizeIcon = 1;
    int startIcon = 0;
    int resume = 0;
    resources::Background backgroundImage = resources::Background::Black;
    // Beyond the nine: the root mean squared error per pixel above which
    // "Quadtree compression" splits a block.
    double quadtreeTolerance = quadtree::kDefaultTolerance;

    bool operator==(const AppSettings&) const = default;
};

// One setting: its section and key in the profile, its default, and its
// field as the number the profile keeps.
struct SettingKey {
    const char* section;
    const char* key;
    int defaultValue;
    int (*get)(const AppSettings&);
    void (*set)(AppSettings&, int);
};

// The nine keys in the order they are read and written.
extern const std::array<SettingKey, 9> kSettingKeys;

// The value a read returns for an absent key, and the sign of one.
inline constexpr int kAbsentSetting = 100;

// The tolerance's key: its value is kept in tenths (60 for 6.0). An absent
// key, or one outside 1 to 640 tenths (0.1 to 64), reads as the default.
inline constexpr const char* kToleranceSection = "Settings";
inline constexpr const char* kToleranceKey = "Quadtree tolerance";
double ReadTolerance(const platform::Profile& profile);
void WriteTolerance(platform::Profile& profile, double tolerance);
// The tolerance as the profile can keep it: to the nearest tenth, within its range.
double KeptTolerance(double tolerance);

// Reads the tolerance, then the nine keys in order into settings, each stored as soon as it is
// read; stops at the first key that is absent or holds 100 and returns false.
// A stored "Range" of 100 is a value the user may choose: only its absence
// counts there.
bool LoadSettings(const platform::Profile& profile, AppSettings& settings);
// Writes the nine defaults; the live settings are left alone.
void WriteDefaultSettings(platform::Profile& profile);
// Writes the nine live values, then the tolerance.
void SaveSettings(platform::Profile& profile, const AppSettings& settings);

// The start-up rule: load; when that fails, write the defaults and load once
// more. Should even that fail (the profile keeps nothing), the settings are
// the defaults, so every field holds a value in its range.
void LoadSettingsAtStartUp(platform::Profile& profile, AppSettings& settings);
