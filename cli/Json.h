#pragma once
// A flat JSON object written in the order its fields were added.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Utf8.h"

namespace cli {

class JsonObject {
public:
    JsonObject& Add(const std::string& key, const std::string& value) { return Raw(key, Quote(value)); }
    JsonObject& Add(const std::string& key, const char* value) { return Raw(key, Quote(value)); }
    JsonObject& Add(const std::string& key, std::int64_t value) { return Raw(key, std::to_string(value)); }
    JsonObject& Add(const std::string& key, int value) { return Raw(key, std::to_string(value)); }
    JsonObject& Add(const std::string& key, unsigned value) { return Raw(key, std::to_string(value)); }
    JsonObject& Add(const std::string& key, std::uint64_t value) { return Raw(key, std::to_string(value)); }
    JsonObject& Add(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }
    // Non-finite numbers (the PSNR of identical pictures) are written as null.
    JsonObject& Add(const std::string& key, double value, int decimals = 3) {
        if (!std::isfinite(value)) return Raw(key, "null");
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return Raw(key, buffer);
    }
    std::string str() const { return "{" + body_ + "}"; }

    // File names need not be UTF-8: a byte that is not part of a valid UTF-8
    // sequence is written as the escape \udcXX, XX being the byte in hex
    // (U+DC80 to U+DCFF, which no valid text yields), so the output stays
    // UTF-8 and the name can be given back byte for byte.
    static std::string Quote(const std::string& text) {
        std::string out = "\"";
        for (std::size_t at = 0; at < text.size(); ++at) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c >= 0x80) {
                const std::size_t n = platform::Utf8SequenceLength(text, at);
                if (n == 0) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\udc%02x", c);
                    out += u;
                } else {
                    out.append(text, at, n);
                    at += n - 1;
                }
                continue;
            }
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        return out + "\"";
    }

private:
    JsonObject& Raw(const std::string& key, const std::string& value) {
        if (!body_.empty()) body_ += ",";
        body_ += Quote(key) + ":" + value;
        return *this;
    }
    std::string body_;
};

}  // namespace cli
