/*
 * Keeps integers and byte strings in a QSettings store, under paths made of a section and a key.
 * Reads check the stored type and report a missing or unfit value through the fallback or nullopt,
 * while writes are followed by a sync.
 */
#include "platform/qt/QtProfile.h"

namespace platform {
namespace {

QString KeyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + u'/' + QString::fromStdString(key);
}

}  // namespace

QtProfile::QtProfile() : settings_(std::make_unique<QSettings>(QStringLiteral("KELMAR"), QStringLiteral("Tessaran"))) {}

QtProfile::QtProfile(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::NativeFormat)) {}

bool QtProfile::Contains(const std::string& section, const std::string& key) const {
    return settings_->contains(KeyOf(section, key));
}

int QtProfile::GetInt(const std::string& section, const std::string& key, int fallback) const {
    const QVariant value = settings_->value(KeyOf(section, key));
    if (!value.isValid()) return fallback;
    bool ok = false;
    // The stored value may be a text, as in an INI file: "12" gives 12, while "abc" clears ok and
    // gives the fallback.
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

void QtProfile::WriteInt(const std::string& section, const std::string& key, int value) {
    settings_->setValue(KeyOf(section, key), value);
    // Hands the change to permanent storage now instead of leaving it to QSettings' own later
    // write.
    settings_->sync();
}

std::optional<std::vector<std::uint8_t>> QtProfile::GetBytes(const std::string& section, const std::string& key) const {
    const QVariant value = settings_->value(KeyOf(section, key));
    // Only a value written as bytes: a number or a text under the key is
    // someone else's.
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray) return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    // An empty byte array gives an empty vector, which callers can tell from nullopt.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QtProfile::WriteBytes(const std::string& section, const std::string& key, const std::vector<std::uint8_t>& bytes) {
    settings_->setValue(KeyOf(section, key),
                        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    settings_->sync();
}

}  // namespace platform
