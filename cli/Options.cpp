/*
 * Splits a subcommand's arguments into positional ones and flags, then hands out flag values
 * checked against a type and range. The constructor does all the parsing and rejects unknown
 * flags; Integer, Number and Choice look a flag up through Value, return the fallback when it is
 * absent and throw UsageError when its text does not fit.
 */
#include "cli/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& valued,
                 const std::set<std::string>& switches) {
    // Set by a bare "--"; from then on every argument is positional, so a file name may begin with
    // dashes.
    bool onlyPositional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!onlyPositional && arg == "-h" && switches.count("help")) {
            values_["help"] = "";
            continue;
        }
        // A single dash is not a flag: "-" and "-5" are both kept as positional arguments.
        if (onlyPositional || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so "--out=a=b" gives the name "out" and the value "a=b".
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (valued.count(name)) {
            if (inlineValue) {
                values_[name] = *inlineValue;
            } else {
                if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
                // Takes the next argument whatever it looks like, even one starting with dashes,
                // and steps past it. A repeated flag keeps its last value.
                values_[name] = args[++i];
            }
        } else if (switches.count(name) && !inlineValue) {
            values_[name] = "";
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
}

std::optional<std::string> Options::Value(const std::string& flag) const {
    auto it = values_.find(flag);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::int64_t Options::Integer(const std::string& flag, std::int64_t low, std::int64_t high,
                              std::int64_t fallback) const {
    const auto text = Value(flag);
    if (!text) return fallback;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text->c_str(), &end, 10);
    // The check on end refuses trailing text such as "10x", and the one for empty text is needed
    // because strtoll would read that as 0.
    if (text->empty() || *end != '\0' || errno != 0 || v < low || v > high)
        throw UsageError("--" + flag + " takes an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + *text + "'");
    return v;
}

double Options::Number(const std::string& flag, double low, double high, double fallback) const {
    const auto text = Value(flag);
    if (!text) return fallback;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // strtod accepts "inf" and "nan" and turns "1e999" into infinity; isfinite refuses all three.
    if (text->empty() || *end != '\0' || !std::isfinite(value))
        throw UsageError("--" + flag + " takes a number, not '" + *text + "'");
    if (value < low || value > high) {
        char range[96];
        std::snprintf(range, sizeof range, "%g..%g", low, high);
        throw UsageError("--" + flag + " must lie in " + range + ", not " + *text);
    }
    return value;
}

std::string Options::Choice(const std::string& flag, const std::vector<std::string>& choices,
                            const std::string& fallback) const {
    const auto text = Value(flag);
    if (!text) return fallback;
    for (const auto& c : choices)
        if (c == *text) return c;
    // Builds the list for the message, for example "a|b|c"; matching above is exact and respects
    // case.
    std::string list;
    for (const auto& c : choices) list += (list.empty() ? "" : "|") + c;
    throw UsageError("--" + flag + " takes " + list + ", not '" + *text + "'");
}

}  // namespace cli
