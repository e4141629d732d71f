#pragma once
// The per-user settings store: integer values by section and key, and a few
// byte strings of the program's own (the main window's layout), as the
// registry keeps binary values beside its numbers. The application's store
// sits on QSettings("KELMAR", "Tessaran"); tests use MemoryProfile.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Profile {
public:
    virtual ~Profile() = default;
    virtual bool Contains(const std::string& section, const std::string& key) const = 0;
    // The stored value, or fallback when the key is absent or not a number.
    virtual int GetInt(const std::string& section, const std::string& key, int fallback) const = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;
    // A byte string; none when absent or not one. A store that keeps only
    // integers keeps none.
    virtual std::optional<std::vector<std::uint8_t>> GetBytes(const std::string& section,
                                                              const std::string& key) const {
        (void)section, (void)key;
        return std::nullopt;
    }
    virtual void WriteBytes(const std::string& section, const std::string& key,
                            const std::vector<std::uint8_t>& bytes) {
        (void)section, (void)key, (void)bytes;
    }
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
    std::optional<std::vector<std::uint8_t>> GetBytes(const std::string& section,
                                                      const std::string& key) const override {
        auto it = bytes_.find({section, key});
        if (it == bytes_.end()) return std::nullopt;
        return it->second;
    }
    void WriteBytes(const std::string& section, const std::string& key,
                    const std::vector<std::uint8_t>& bytes) override {
        bytes_[{section, key}] = bytes;
    }
    void Remove(const std::string& section, const std::string& key) { values_.erase({section, key}); }

private:
    std::map<std::pair<std::string, std::string>, int> values_;
    std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> bytes_;
};

}  // namespace platform
