#pragma once
// The per-user settings store: integer values by section and key. The
// application's store sits on QSettings("KELMAR", "Tessaran"); tests use
// MemoryProfile.

#include <map>
#include <string>
#include <utility>

namespace platform {

class Profile {
public:
    virtual ~Profile() = default;
    virtual bool Contains(const std::string& section, const std::string& key) const = 0;
    // The stored value, or fallback when the key is absent or not a number.
    virtual int GetInt(const std::string& section, const std::string& key, int fallback) const = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;
};

class MemoryProfile final : public Profile {
public:
    bool Contains(const std::string& section, const std::string& key) const override {
        return values_.count({section, key}) != 0;
    }
    int GetInt(const std::string& section, const std::string& key, int fallback) const override {
        auto it = values_.find({section, key});
        return it == values_.end() ? fallback : it->second;
    }
    void WriteInt(const std::string& section, const std::string& key, int value) override {
        values_[{section, key}] = value;
    }
    void Remove(const std::string& section, const std::string& key) { values_.erase({section, key}); }

private:
    std::map<std::pair<std::string, std::string>, int> values_;
};

}  // namespace platform
