/*
 * Opens a path as whatever its content proves to be. OpenFile tries the system's own picture
 * formats, then the compressed file, then the checkpoint, and last the image library if one is
 * given. Each attempt starts at byte 0 with a new document, and the first reader to accept the
 * file decides the kind of the result.
 */
#include "files/OpenFile.h"

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "files/CompressedFile.h"
#include "files/Picture.h"
#include "platform/File.h"
#include "platform/Message.h"

namespace {

std::unique_ptr<CFRCDoc> NewDocument(const std::string& path) {
    auto document = std::make_unique<CFRCDoc>();
    document->path = path;
    document->title = FileNameOf(path);
    return document;
}

// Reads the picture beside a checkpoint; false, silently, when it is missing,
// unreadable, not the picture the job was written with, or of another size
// than the job.
bool ReadCheckpointPicture(CFRCDoc& document, const std::optional<PictureRecord>& record) {
    // The size comparison needs resumeState, so the checkpoint must have been read into the
    // document before this call.
    if (!ReadPairPicture(CheckpointPicturePath(document.path), record, document.rasterImage)) return false;
    return document.rasterImage.width == document.resumeState.width &&
           document.rasterImage.height == document.resumeState.height;
}

std::string OwnFormatName(platform::File& file) {
    std::uint8_t mark = 0;
    // The picture reader has moved the position, so the mark is read from the start again. Only
    // "BM" and "II" files get this far, which lets one byte tell them apart.
    file.Seek(0);
    file.Read(&mark, 1);
    return mark == 'B' ? "BMP" : "TIFF";
}

}  // namespace

std::string CheckpointPicturePath(const std::string& checkpointPath) {
    const std::size_t slash = checkpointPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = checkpointPath.find('.', nameStart);
    // The name is cut at its first dot after the last slash: "/w.1/cat.v2.tmp" gives
    // "/w.1/cat.bmp". Without a dot, substr takes the whole path and ".bmp" is appended.
    return checkpointPath.substr(0, dot) + ".bmp";
}

OpenResult OpenFile(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    OpenResult result;

    auto document = NewDocument(path);
    if (ReadPicture(document->rasterImage, file)) {
        document->origin.format = OwnFormatName(file);
        result.kind = OpenKind::Picture;
        result.document = std::move(document);
        return result;
    }

    file.Seek(0);
    // A new document drops anything the failed reader may have left in the old one.
    document = NewDocument(path);
    if (ReadCompressed(document->compressedImage, file)) {
        result.kind = OpenKind::Compressed;
        result.document = std::move(document);
        return result;
    }

    file.Seek(0);
    document = NewDocument(path);
    if (ReadCheckpoint(document->resumeState, file)) {
        // The record is read from where ReadCheckpoint left the file, so no seek may come between
        // the two.
        const std::optional<PictureRecord> record = ReadPictureRecord(file);
        // The file is known to be a checkpoint here, so the search ends without a document and
        // without the message below.
        if (!ReadCheckpointPicture(*document, record)) return result;
        document->origin.format = "BMP";
        result.kind = OpenKind::Checkpoint;
        result.document = std::move(document);
        return result;
    }

    if (pictures) {
        file.Seek(0);
        document = NewDocument(path);
        const ImportResult imported = ImportPicture(*pictures, file, document->rasterImage, limits);
        if (imported.outcome == ImportResult::Outcome::Read) {
            document->origin = imported.origin;
            result.kind = OpenKind::Picture;
            result.document = std::move(document);
            return result;
        }
        // A refusal has its own reason to show; any other outcome falls through to the general
        // message.
        if (imported.outcome == ImportResult::Outcome::Refused) {
            platform::ShowMessage(FileNameOf(path) + ": " + imported.reason, platform::MessageIcon::Stop);
            return result;
        }
    }

    platform::ShowMessage("Service unknown for " + FileNameOf(path), platform::MessageIcon::Stop);
    return result;
}
