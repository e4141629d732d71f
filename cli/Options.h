#pragma once
// The command line of one subcommand: positional arguments and --flags, some
// with a value. Unknown flags and missing values are usage errors.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Names on the command line under which a command would write over a file
// that is not its own (job/JobFiles.h); exits like a usage error.
class FileNameRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Options {
public:
    // valued: flags that take a value ("--range 10" or "--range=10");
    // switches: flags without one. "-h" is --help where help is a switch.
    Options(const std::vector<std::string>& args, const std::set<std::string>& valued,
            const std::set<std::string>& switches);

    const std::vector<std::string>& positional() const { return positional_; }
    bool Has(const std::string& flag) const { return values_.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& flag) const;
    // The flag's integer value within [low, high], or fallback when absent;
    // 64 bits wide on every machine, so a bound such as 2^32 - 1 is the same
    // on 32-bit ones.
    std::int64_t Integer(const std::string& flag, std::int64_t low, std::int64_t high, std::int64_t fallback) const;
    // The flag's finite number within [low, high], or fallback when absent.
    double Number(const std::string& flag, double low, double high, double fallback) const;
    // One of the named choices, or fallback when absent.
    std::string Choice(const std::string& flag, const std::vector<std::string>& choices,
                       const std::string& fallback) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
};

// --force: write where the command would otherwise refuse to replace what
// lies there. The one place commands ask for it.
inline constexpr const char* kForce = "force";
inline bool Forced(const Options& options) { return options.Has(kForce); }

}  // namespace cli
