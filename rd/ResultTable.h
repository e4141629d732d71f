#pragma once
// The result table of a comparison, one row per picture and setting, as CSV
// (a header line, then the rows) or as JSON Lines (one flat object a line,
// the same keys in the same order). Rows are added one write at a time, so a
// run that is killed leaves every finished row whole; a later run appends to
// a table of the same columns and skips the rows it already holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rd {

struct Row {
    std::string picture, codec, setting;
    int width = 0, height = 0;
    std::uint64_t bytes = 0;
    double bpp = 0, psnr = 0, ssim = 0, mse = 0;
    double encodeSeconds = 0, decodeSeconds = 0;
    std::string error;  // empty for a measured point; for a picture that did not read, codec and setting are empty

    bool ok() const { return error.empty(); }
};

enum class TableFormat { Csv, JsonLines };

// picture, codec, setting, width, height, bytes, bpp, psnr, ssim, mse,
// encode_seconds, decode_seconds, error.
const std::vector<std::string>& Columns();

// The CSV header line with its line end; empty for JSON Lines.
std::string TableHeader(TableFormat format);
// One row with its line end. A PSNR of identical pictures is "inf" in CSV
// and null in JSON; the figures of a row with an error are empty or null.
// PSNR, SSIM and MSE keep six decimals: the deltas of a fractal curve, whose
// points lie within a tenth of a dB, are sensitive to the fourth.
std::string FormatRow(const Row& row, TableFormat format);

struct TableContent {
    bool isTable = false;  // false: refuse to append (refusal says why)
    std::string refusal;
    std::vector<Row> rows;
    // The last line has no line end: a row cut off when a run was killed; it
    // is not among rows, and an appender cuts the file back to completeBytes,
    // the end of its last whole line, before it writes.
    bool endsMidLine = false;
    std::size_t completeBytes = 0;
};

// What a file holding bytes is to an appender of this format. An empty file
// is a table without rows.
TableContent ReadTable(const std::string& bytes, TableFormat format);

// Appends lines to a file, creating it when there is none, one write call
// for each, flushed to the system at once. Throws std::runtime_error when the
// file cannot be opened or written.
class TableFile {
public:
    explicit TableFile(const std::string& path);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    void Append(const std::string& text);
    // Cuts the file back to its first size bytes.
    void CutTo(std::size_t size);
    // Takes the file's advisory lock for the life of the object; false when
    // another process holds it (another run writing the same table).
    bool TryLock();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace rd
