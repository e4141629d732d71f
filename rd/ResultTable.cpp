/*
 * Turns measured rows into lines of a CSV or JSON Lines table, reads such a table back, and
 * appends text to its file. Both formats share one column order; reading splits the text into
 * records, checks them against the columns and gives each, keyed by column name, to one row
 * builder. ReadTable also tells where the last whole line ends, a size to which CutTo can shorten
 * the file so that Append continues on a fresh line. TableFile keeps one descriptor for locking,
 * cutting and writing.
 */
#include "rd/ResultTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace rd {
namespace {

// Not-a-number becomes an empty text and the infinities fixed words, so the output does not depend
// on how printf spells them. ParseNumber reads these back.
std::string Number(double v, int decimals) {
    if (std::isnan(v)) return "";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// The figures of a row as text, in column order from width on; empty for a
// row with an error.
std::vector<std::string> Figures(const Row& row) {
    // Nine empty texts keep the record's width: three names, nine figures and the error make the
    // thirteen columns.
    if (!row.ok()) return std::vector<std::string>(9);
    return {std::to_string(row.width), std::to_string(row.height),   std::to_string(row.bytes),
            Number(row.bpp, 6),        Number(row.psnr, 6),          Number(row.ssim, 6),
            Number(row.mse, 6),        Number(row.encodeSeconds, 4), Number(row.decodeSeconds, 4)};
}

// Only a text with a comma, a quote or a line end is quoted, and its inner quotes are doubled: a"b
// becomes "a""b". CsvRecords undoes this.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned on purpose: where char is signed, the bytes of UTF-8 text from 0x80 up would be
    // negative, pass the test for less than 0x20 and be escaped. They are copied as they are.
    for (unsigned char c : text) {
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

// An empty text, as CSV has it, and null, as JSON has it, both mean no number.
double ParseNumber(const std::string& text) {
    if (text.empty() || text == "null") return NAN;
    if (text == "inf") return INFINITY;
    return std::strtod(text.c_str(), nullptr);
}

// The row of the fields of one record, by column; false when a figure of a
// measured row is not a number.
bool RowOf(const std::map<std::string, std::string>& f, Row& row) {
    // at() throws for a missing column; ReadTable fills in all of them before it calls this.
    row.picture = f.at("picture");
    row.codec = f.at("codec");
    row.setting = f.at("setting");
    row.error = f.at("error");
    // A row with an error has no figures to parse, so it is accepted here with those fields at
    // their defaults.
    if (!row.ok()) return true;
    char* end = nullptr;
    row.width = static_cast<int>(std::strtol(f.at("width").c_str(), &end, 10));
    row.height = static_cast<int>(std::strtol(f.at("height").c_str(), &end, 10));
    row.bytes = std::strtoull(f.at("bytes").c_str(), &end, 10);
    // The table's text has six decimals, so this value is replaced below where the size is known:
    // 1000 bytes at 300 x 100 read as 0.266667, while the division gives back the unrounded 8000 /
    // 30000.
    row.bpp = ParseNumber(f.at("bpp"));
    // Exact from the bytes: a figure read back is then the figure measured.
    if (row.width > 0 && row.height > 0)
        row.bpp = static_cast<double>(row.bytes) * 8.0 / (static_cast<double>(row.width) * row.height);
    row.psnr = ParseNumber(f.at("psnr"));
    if (std::isnan(row.psnr)) row.psnr = INFINITY;  // null: identical pictures
    row.ssim = ParseNumber(f.at("ssim"));
    row.mse = ParseNumber(f.at("mse"));
    row.encodeSeconds = ParseNumber(f.at("encode_seconds"));
    row.decodeSeconds = ParseNumber(f.at("decode_seconds"));
    // strtol gives 0 for a text without a number, so the tests of the sides also refuse an empty
    // or unreadable width or height.
    return row.width > 0 && row.height > 0 && !std::isnan(row.bpp);
}

// CSV records with quoted fields (which may hold line ends); the last
// record's end tells whether the text ended mid-line.
std::vector<std::vector<std::string>> CsvRecords(const std::string& text, bool& endsMidLine,
                                                 std::size_t& completeBytes) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // any is true from the first character of a record until its line end, so it tells an
    // unfinished record from none.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            // Tested before the lone quote: a doubled quote stands for one quote in the field, and
            // the second is skipped so that it does not close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line ends inside quotes are ordinary text, which is why the text is
                // not split into lines first.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\n') {
            // A line end of CR and LF leaves the CR on the last field; it is dropped so that the
            // header and the error column compare equal.
            if (!field.empty() && field.back() == '\r') field.pop_back();
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            any = false;
            // The offset just past the last whole record. For "a,b" and a line end followed by "c"
            // it is 4, and the text ends mid-line.
            completeBytes = i + 1;
        } else {
            field += c;
        }
    }
    // An unfinished last record is reported but not returned, so its fields are not taken for a
    // row.
    endsMidLine = any;
    return records;
}

// A flat JSON object of string, number and null values, keys in order;
// false for anything else.
bool JsonFields(const std::string& line, std::vector<std::pair<std::string, std::string>>& fields) {
    // The one position in the line, moved on by both helpers below and by the loop.
    std::size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    };
    // Reads a quoted string at the position and leaves the position after its closing quote; false
    // when there is no opening quote or the line ends first.
    auto string = [&](std::string& out) {
        if (i >= line.size() || line[i] != '"') return false;
        for (++i; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (c == '\\' && i + 1 < line.size()) {
                // An escape with no case below stands for the character itself, which covers the
                // quote and the backslash.
                c = line[++i];
                if (c == 'n')
                    c = '\n';
                else if (c == 'r')
                    c = '\r';
                else if (c == 't')
                    c = '\t';
                else if (c == 'u' && i + 4 < line.size()) {
                    c = static_cast<char>(std::strtol(line.substr(i + 1, 4).c_str(), nullptr, 16));
                    i += 4;
                }
            }
            out += c;
        }
        return false;
    };
    skip();
    if (i >= line.size() || line[i++] != '{') return false;
    for (;;) {
        skip();
        std::string key, value;
        if (!string(key)) return false;
        skip();
        if (i >= line.size() || line[i++] != ':') return false;
        skip();
        if (i < line.size() && line[i] == '"') {
            if (!string(value)) return false;
        } else {
            // A bare value runs up to a comma, a brace or a space and is kept as text, not checked
            // to be a number here; null stays "null" for ParseNumber.
            const std::size_t start = i;
            while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ' ') ++i;
            value = line.substr(start, i - start);
            if (value.empty()) return false;
        }
        // Kept as a list and not a map, so that ReadTable can check the order of the keys and a
        // repeated key still counts.
        fields.emplace_back(key, value);
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '}') {
            ++i;
            skip();
            // Only blanks may follow the closing brace; a second object on the line makes it
            // false.
            return i == line.size();
        }
        return false;
    }
}

}  // namespace

// The order is part of the format: Figures fills the columns from width to decode_seconds by
// position, and ReadTable refuses a table in any other order.
const std::vector<std::string>& Columns() {
    static const std::vector<std::string> columns = {
        "picture", "codec", "setting", "width",          "height",         "bytes", "bpp",
        "psnr",    "ssim",  "mse",     "encode_seconds", "decode_seconds", "error"};
    return columns;
}

std::string TableHeader(TableFormat format) {
    // JSON Lines needs no header, as each row carries its keys.
    if (format != TableFormat::Csv) return {};
    std::string line;
    for (const auto& c : Columns()) line += (line.empty() ? "" : ",") + c;
    return line + "\n";
}

std::string FormatRow(const Row& row, TableFormat format) {
    const std::vector<std::string> figures = Figures(row);
    const std::vector<std::string>& columns = Columns();
    std::string line;
    if (format == TableFormat::Csv) {
        line = CsvField(row.picture) + "," + CsvField(row.codec) + "," + CsvField(row.setting);
        for (const auto& f : figures) line += "," + f;
        return line + "," + CsvField(row.error) + "\n";
    }
    line = "{" + JsonString(columns[0]) + ":" + JsonString(row.picture) + "," + JsonString(columns[1]) + ":" +
           JsonString(row.codec) + "," + JsonString(columns[2]) + ":" + JsonString(row.setting);
    // The figures start at the fourth column: i = 0 is width, at index 3, and i = 8 is
    // decode_seconds, at index 11.
    for (std::size_t i = 0; i < figures.size(); ++i) {
        std::string value = figures[i];
        // JSON has no number for infinity. An infinite PSNR therefore goes out as null, which
        // RowOf turns back into infinity; the empty figures of a row with an error become null
        // too.
        if (value.empty() || value == "inf" || value == "-inf") value = "null";
        line += "," + JsonString(columns[3 + i]) + ":" + value;
    }
    return line + "," + JsonString(columns.back()) + ":" + JsonString(row.error) + "}\n";
}

TableContent ReadTable(const std::string& bytes, TableFormat format) {
    TableContent content;
    const std::vector<std::string>& columns = Columns();
    if (bytes.empty()) {
        // An empty file counts as a table without rows, although it has no CSV header yet.
        content.isTable = true;
        return content;
    }
    const char* kind = format == TableFormat::Csv ? "CSV" : "JSON Lines";
    // One bad line refuses the whole table: the rows read so far are cleared, so a caller does not
    // get part of a table it was refused.
    auto refuse = [&](const std::string& why) {
        content.isTable = false;
        content.rows.clear();
        content.refusal = std::string("it is not a result table of these columns in ") + kind + " (" + why + ")";
        return content;
    };
    if (format == TableFormat::Csv) {
        const auto records = CsvRecords(bytes, content.endsMidLine, content.completeBytes);
        // The whole first record must equal the columns, names and order alike. A header without
        // its line end is no record yet and is refused as well.
        if (records.empty() || records[0] != columns) return refuse("its first line is not the header");
        for (std::size_t r = 1; r < records.size(); ++r) {
            if (records[r].size() != columns.size())
                return refuse("line " + std::to_string(r + 1) + " has " + std::to_string(records[r].size()) +
                              " fields");
            std::map<std::string, std::string> f;
            // The field count was checked just above, so each column has its field.
            for (std::size_t c = 0; c < columns.size(); ++c) f[columns[c]] = records[r][c];
            Row row;
            if (!RowOf(f, row)) return refuse("line " + std::to_string(r + 1) + " holds no figures");
            content.rows.push_back(row);
        }
    } else {
        std::size_t start = 0, lineNumber = 0;
        while (start < bytes.size()) {
            const std::size_t end = bytes.find('\n', start);
            ++lineNumber;
            // A last line without its line end is not parsed, even if it looks whole;
            // completeBytes stays at the end of the line before it.
            if (end == std::string::npos) {
                content.endsMidLine = true;
                break;
            }
            const std::string line = bytes.substr(start, end - start);
            start = end + 1;
            content.completeBytes = start;
            std::vector<std::pair<std::string, std::string>> fields;
            // The count is checked before the keys are compared by index, so the loop below stays
            // within fields.
            if (!JsonFields(line, fields) || fields.size() != columns.size())
                return refuse("line " + std::to_string(lineNumber) + " is not one of its rows");
            std::map<std::string, std::string> f;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (fields[c].first != columns[c])
                    return refuse("line " + std::to_string(lineNumber) + " has other keys");
                f[columns[c]] = fields[c].second;
            }
            Row row;
            if (!RowOf(f, row)) return refuse("line " + std::to_string(lineNumber) + " holds no figures");
            content.rows.push_back(row);
        }
    }
    content.isTable = true;
    return content;
}

TableFile::TableFile(const std::string& path) : path_(path) {
    // O_APPEND puts each write at the current end of the file, so no seek is needed after CutTo.
    // An existing file keeps its content, as O_TRUNC is not given.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

TableFile::~TableFile() {
    // Closing the descriptor also gives up the lock taken through it.
    if (fd_ >= 0) ::close(fd_);
}

// Does not wait: false when another open of the file holds the lock, and also when flock fails for
// another reason.
bool TableFile::TryLock() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

// Meant for shortening; a size beyond the end would lengthen the file with zero bytes.
void TableFile::CutTo(std::size_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
}

void TableFile::Append(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from done. A signal before any
        // byte was written is retried.
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, or the loop could run forever. What was written before a
        // failure stays in the file, possibly as a line cut short, which ReadTable reports as
        // ending mid-line.
        if (n <= 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace rd
