/*
 * Turns a picture file into 16-bit RGBA rows and then grey pixels by way of Qt, and writes grey
 * pictures out as PNG. Reading goes through an adapter that presents the program's file as a Qt
 * device and holds back its exceptions, so a held error is thrown before Qt's own result is
 * believed. The content is probed first and matched against a fixed table, and the size is checked
 * both before and after decoding. The same table, filtered by the plugins present, supplies the
 * list of extensions.
 */
#include "foreign/QtPictureLibrary.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtGlobal>
#include <exception>
#include <new>

#include "platform/File.h"

namespace {

// Qt's view of a platform::File. The readers under Qt are C libraries that
// an exception must not cross, so a device error is kept here and thrown
// again once Qt has returned.
class FileDevice final : public QIODevice {
public:
    // Qt refuses reads on a device that is not open, so it opens itself here. The file is held by
    // reference and must outlive the device.
    explicit FileDevice(platform::File& file) : file_(file) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(file_.Length()); }
    bool seek(qint64 position) override {
        // The base class moves first because it keeps a position and a buffer of its own; moving
        // only the file would leave the two out of step.
        if (position < 0 || !QIODevice::seek(position)) return false;
        return Guard([&] { file_.Seek(static_cast<std::uint64_t>(position)); });
    }
    void RethrowAnyError() const {
        if (error_) std::rethrow_exception(error_);
    }

protected:
    qint64 readData(char* data, qint64 n) override {
        std::size_t got = 0;
        if (!Guard([&] { got = file_.Read(data, static_cast<std::size_t>(n)); })) return -1;
        return static_cast<qint64>(got);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Runs one file operation and turns a throw into false. After the first failure no further
    // operation is run, so the error thrown later is the one that started the trouble.
    template <typename F>
    bool Guard(F&& f) {
        if (error_) return false;
        try {
            f();
            return true;
        } catch (...) {
            error_ = std::current_exception();
            return false;
        }
    }
    platform::File& file_;
    std::exception_ptr error_;
};

// The formats tried, as Qt names them, with the name the user is told.
struct KnownFormat {
    const char* qtName;
    const char* shown;
    std::vector<const char*> extensions;
};
const std::vector<KnownFormat>& KnownFormats() {
    static const std::vector<KnownFormat> formats = {
        {"png", "PNG", {"png"}}, {"jpeg", "JPEG", {"jpg", "jpeg"}}, {"bmp", "BMP", {"bmp"}},
        {"gif", "GIF", {"gif"}}, {"pgm", "PGM", {"pgm"}},           {"ppm", "PPM", {"ppm", "pnm"}},
        {"pbm", "PBM", {"pbm"}}, {"webp", "WebP", {"webp"}},        {"tiff", "TIFF", {"tif", "tiff"}},
    };
    return formats;
}

// The result points into the static table and so stays valid; null means a format the program does
// not take. Both spellings of JPEG and of TIFF lead to one entry.
const KnownFormat* FindFormat(const QByteArray& qtName) {
    for (const KnownFormat& format : KnownFormats())
        if (qtName == format.qtName || (qtName == "jpg" && std::string(format.qtName) == "jpeg") ||
            (qtName == "tif" && std::string(format.qtName) == "tiff"))
            return &format;
    return nullptr;
}

bool Supported(const KnownFormat& format) {
    return QImageReader::supportedImageFormats().contains(QByteArray(format.qtName));
}

// Judged from the layout Qt decoded into, not from the file's header; layouts not named here count
// as 8 bits.
int BitsPerSample(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return 16;
    default: return 8;
    }
}

ImportResult Refused(std::string reason) {
    ImportResult result;
    result.outcome = ImportResult::Outcome::Refused;
    result.reason = std::move(reason);
    return result;
}

// Qt's allocation limit in whole megabytes: the bound's pixels at the
// widest layout a reader may choose, 16-bit RGBA.
int AllocationLimitMegabytes(const ImportLimits& limits) {
    // Rounded up, since Qt takes a limit of 0 as no limit at all: 100,000,000 pixels are
    // 800,000,000 bytes and give 763, and a single pixel still gives 1.
    const std::uint64_t bytes = limits.maxPixels * 8;
    return static_cast<int>(std::min<std::uint64_t>((bytes + (1u << 20) - 1) >> 20, 1u << 30));
}

}  // namespace

ImportResult QtPictureLibrary::Read(platform::File& file, RasterImage& picture, const ImportLimits& limits) const {
    FileDevice device(file);
    const QByteArray qtName = QImageReader::imageFormat(&device);
    device.RethrowAnyError();
    const KnownFormat* format = FindFormat(qtName);
    if (!format) return {};
    // Probing may have moved the device. A failure here is not lost: the device keeps it, and it
    // is thrown after the size has been asked for.
    device.seek(0);

    QImageReader reader(&device, qtName);
    // Qt keeps this limit for the whole process, not for one reader, so it is set anew before each
    // decoding.
    reader.setAllocationLimit(AllocationLimitMegabytes(limits));
    reader.setAutoTransform(true);  // a camera's JPEG the right way up
    const QSize declared = reader.size();
    device.RethrowAnyError();
    // Some readers cannot tell the size without decoding; for those the allocation limit and the
    // check after decoding remain.
    if (declared.isValid()) {
        if (auto refusal = SizeRefusal(static_cast<std::uint64_t>(declared.width()),
                                       static_cast<std::uint64_t>(declared.height()), limits))
            return Refused(*refusal);
    }
    QImage image;
    const bool read = reader.read(&image);
    device.RethrowAnyError();
    if (!read || image.isNull()) {
        const std::string why = reader.errorString().toStdString();
        return Refused("the " + std::string(format->shown) + " picture cannot be read" +
                       (why.empty() ? std::string(".") : ": " + why + "."));
    }
    // The decoded size may differ from the declared one: turning a camera's picture can swap its
    // sides. The casts to 16 bits below rely on this check.
    if (auto refusal =
            SizeRefusal(static_cast<std::uint64_t>(image.width()), static_cast<std::uint64_t>(image.height()), limits))
        return Refused(*refusal);

    const int width = image.width(), height = image.height();
    picture.Allocate(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    GreyConverter converter;
    // A band of rows at a time in 16-bit RGBA, so the copy stays small
    // beside the decoded picture.
    constexpr int kBand = 16;
    // A height of 40 goes in bands of 16, 16 and 8 rows.
    for (int top = 0; top < height; top += kBand) {
        const int rows = std::min(kBand, height - top);
        const QImage band = image.copy(0, top, width, rows).convertToFormat(QImage::Format_RGBA64);
        if (band.isNull()) throw std::bad_alloc();
        for (int y = 0; y < rows; ++y)
            converter.ConvertRow(reinterpret_cast<const std::uint16_t*>(band.constScanLine(y)),
                                 static_cast<std::size_t>(width),
                                 picture.pixels.data() + static_cast<std::size_t>(top + y) * width);
    }

    ImportResult result;
    result.outcome = ImportResult::Outcome::Read;
    result.origin.format = format->shown;
    result.origin.foreign = true;
    result.origin.bitsPerSample = BitsPerSample(image.format());
    result.origin.colour = converter.sawColour();
    result.origin.alpha = converter.sawAlpha();
    return result;
}

void QtPictureLibrary::WritePng(const RasterImage& picture, platform::File& file) const {
    // The image borrows the picture's pixels without copying them. The row length is passed
    // because Qt otherwise expects rows padded to 4 bytes: a width of 10 would be read as 12 bytes
    // a row.
    const QImage image(picture.pixels.data(), picture.width, picture.height, picture.width, QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) throw std::bad_alloc();  // into memory, so only memory can fail
    // The encoding is complete by now, so a device error can go straight to the caller without
    // crossing Qt, and a failed encoding has left the file untouched.
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<std::string> QtPictureLibrary::ReadableExtensions() const {
    std::vector<std::string> extensions;
    for (const KnownFormat& format : KnownFormats())
        if (Supported(format))
            for (const char* extension : format.extensions) extensions.emplace_back(extension);
    return extensions;
}

void SilenceLibraryLog() {
    // The handler is process-wide and drops every Qt message, not just those about pictures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

const PictureLibrary& QtPictures() {
    static const QtPictureLibrary library;
    return library;
}
