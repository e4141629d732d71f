#pragma once
// The application's settings store: QSettings("KELMAR", "Tessaran") in the
// platform's native format, one group per section.

#include <QSettings>
#include <QString>
#include <memory>

#include "platform/Profile.h"

namespace platform {

class QtProfile final : public Profile {
public:
    // The user's store of the application.
    QtProfile();
    // A store in the given file (native format); for tests and tools.
    explicit QtProfile(const QString& fileName);

    bool Contains(const std::string& section, const std::string& key) const override;
    int GetInt(const std::string& section, const std::string& key, int fallback) const override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::vector<std::uint8_t>> GetBytes(const std::string& section,
                                                      const std::string& key) const override;
    void WriteBytes(const std::string& section, const std::string& key,
                    const std::vector<std::uint8_t>& bytes) override;

    QSettings& settings() { return *settings_; }

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
