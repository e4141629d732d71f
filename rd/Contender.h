#pragma once
// One curve of a rate-distortion comparison: a way of coding a grey picture,
// with the list of settings it is swept over. The three fractal methods and
// the codecs of other formats are contenders alike; a further method joins
// by adding its contender to the table of Contenders().

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rd {

class StopSignal;

struct Picture {
    std::string path;  // as the batch names it: the key of its rows
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// What one setting made of a picture.
struct Coded {
    std::uint64_t bytes = 0;            // the coded file or stream
    std::vector<std::uint8_t> decoded;  // width x height grey levels
    double encodeSeconds = 0, decodeSeconds = 0;
};

// A setting a contender cannot run, or a picture it refuses.
class PointError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Contender {
public:
    virtual ~Contender() = default;
    virtual std::string Name() const = 0;   // "classical", "jpeg", ...: on the command line and in the tables
    virtual std::string Label() const = 0;  // "Classical compression", "JPEG", ...: on the chart
    virtual bool Fractal() const = 0;
    virtual std::vector<std::string> DefaultSettings() const = 0;
    // A line for rd --help: what a setting is.
    virtual std::string SettingHelp() const = 0;
    // Empty when setting is one of this contender's, else why not.
    virtual std::string CheckSetting(const std::string& setting) const = 0;
    // Codes and decodes the picture; threads is what a search may use (the
    // codecs of other formats use one). A stop, when given and asked, ends a
    // search in hand. Throws PointError, also when stopped.
    virtual Coded Run(const Picture& picture, const std::string& setting, int threads,
                      const StopSignal* stop = nullptr) const = 0;
};

// Every contender of this build: the fixed-grid fractal methods, the
// adaptive partition, then the codecs of
// other formats that were built in.
const std::vector<const Contender*>& Contenders();
const Contender* FindContender(const std::string& name);

}  // namespace rd
