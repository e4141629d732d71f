/*
 * Tries a fixed series of readers on one open file and turns the first that accepts it into a
 * document, or into the reason why nothing opens. ReadContent runs the readers, ReadFileContent
 * turns a declared size beyond the memory budget into a refusal, and OpenFile adds the messages
 * and the picture beside a checkpoint. The readers share one file position, so each attempt after
 * the first rewinds the file and takes a new document. With kind None, the strings damage and
 * refusal tell OpenFile which message to show; both empty means that no reader knew the file.
 */
#include "job/OpenFile.h"

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "files/CompressedFile.h"
#include "files/DamagedFile.h"
#include "files/Picture.h"
#include "files/QuadtreeCheckpoint.h"
#include "files/QuadtreeFile.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Message.h"

namespace {

std::unique_ptr<Document> NewDocument(const std::string& path) {
    auto document = std::make_unique<Document>();
    document->path = path;
    document->title = FileNameOf(path);
    return document;
}

}  // namespace

namespace {

// Steps 1 to 4 on an open file.
void ReadContent(platform::File& file, const std::string& path, const PictureLibrary* pictures,
                 const ImportLimits& limits, FileContent& content) {
    // Each reader starts on a fresh document, so one that refused leaves
    // nothing half read behind for the next.
    content.document = NewDocument(path);
    PictureOrigin origin;
    if (ReadPicture(content.document->rasterImage, file, &origin, limits.minimumSide)) {
        std::uint8_t mark = 0;
        // The reader has moved the file position, so the first byte is fetched again to name the
        // format. A BMP begins with "BM" and a TIFF with "II" or "MM", so 'B' alone tells apart
        // the two formats accepted here.
        file.Seek(0);
        file.Read(&mark, 1);
        content.kind = OpenKind::Picture;
        origin.format = mark == 'B' ? "BMP" : "TIFF";
        content.document->origin = origin;
        return;
    }

    file.Seek(0);
    content.document = NewDocument(path);
    if (ReadCompressed(content.document->compressedImage, file)) {
        content.kind = OpenKind::Compressed;
        return;
    }

    file.Seek(0);
    content.document = NewDocument(path);
    const QuadtreeReadResult quadtree = ReadQuadtree(content.document->quadtreeImage, file);
    if (quadtree.outcome == QuadtreeReadResult::Outcome::Read) {
        content.kind = OpenKind::Quadtree;
        return;
    }
    // Damage ends the search: the signature was this format's, so neither the later readers nor
    // the picture library are asked. The new document drops whatever was read before the fault.
    if (quadtree.outcome == QuadtreeReadResult::Outcome::Damaged) {
        content.refusal = "a damaged quadtree file: " + quadtree.problem;
        content.document = NewDocument(path);
        return;
    }

    file.Seek(0);
    content.document = NewDocument(path);
    if (ReadCheckpoint(content.document->resumeState, file)) {
        // No seek stands between these reads and ReadCheckpoint, so keep their order. The finished
        // record is looked for only after a picture record was found.
        content.pictureRecord = ReadPictureRecord(file);
        if (content.pictureRecord) content.document->resumeState.finishedError = ReadFinishedRecord(file);
        content.kind = OpenKind::Checkpoint;
        content.document->origin.format = "BMP";
        return;
    }

    file.Seek(0);
    content.document = NewDocument(path);
    QuadtreeJob job;
    const QuadtreeReadResult quadtreeJob = ReadQuadtreeCheckpoint(job, file);
    if (quadtreeJob.outcome == QuadtreeReadResult::Outcome::Read) {
        RasterImage& picture = content.document->rasterImage;
        picture.width = job.width;
        picture.height = job.height;
        // Copied before the job is moved into the document below; after the move job.picture could
        // no longer be relied on. The document then holds the picture twice, once to show and once
        // inside the job.
        picture.pixels = job.picture;
        content.document->quadtreeJob = std::move(job);
        content.kind = OpenKind::QuadtreeCheckpoint;
        content.document->origin.format = "checkpoint";
        return;
    }
    // The reader filled the local job, not the document, so the document is still the new one and
    // needs no replacing.
    if (quadtreeJob.outcome == QuadtreeReadResult::Outcome::Damaged) {
        content.refusal = "a damaged quadtree checkpoint: " + quadtreeJob.problem;
        return;
    }

    // A file of ours that did not read is damaged, not foreign.
    file.Seek(0);
    // Asked after all the system's own readers have declined and before the library, so a damaged
    // file of ours is reported as such and not as an unknown format.
    content.damage = DescribeDamage(file);
    if (!content.damage.empty()) {
        content.document = NewDocument(path);
        return;
    }

    if (pictures) {
        file.Seek(0);
        content.document = NewDocument(path);
        const ImportResult imported = ImportPicture(*pictures, file, content.document->rasterImage, limits);
        if (imported.outcome == ImportResult::Outcome::Read) {
            content.document->origin = imported.origin;
            content.kind = OpenKind::Picture;
            return;
        }
        // NotMine leaves refusal empty, which OpenFile then reports as an unknown service.
        if (imported.outcome == ImportResult::Outcome::Refused) content.refusal = imported.reason;
        content.document = NewDocument(path);
    }
}

}  // namespace

FileContent ReadFileContent(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits) {
    // Opened outside the try block of the overload below, so a file that cannot be opened reaches
    // the caller as an exception, not as a refusal.
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    return ReadFileContent(path, file, pictures, limits);
}

FileContent ReadFileContent(const std::string& path, platform::File& file, const PictureLibrary* pictures,
                            const ImportLimits& limits) {
    FileContent content;
    // Taken before any reader runs, so the length is known for refused and damaged files too.
    content.bytes = file.Length();
    try {
        ReadContent(file, path, pictures, limits, content);
    } catch (const platform::OverBudget& over) {
        // A file of a kind its reader knows, declaring more than the budget.
        content.kind = OpenKind::None;
        content.refusal = std::string(over.what()) + ".";
        content.document = NewDocument(path);
    }
    return content;
}

bool ReadCheckpointPicture(Document& document, const std::optional<PictureRecord>& record) {
    // The picture's path is derived from document.path, which must therefore still be the
    // checkpoint's own path. The sizes are compared only once the picture has been read.
    if (!ReadPairPicture(CheckpointPicturePath(document.path), record, document.rasterImage)) return false;
    return document.rasterImage.width == document.resumeState.width &&
           document.rasterImage.height == document.resumeState.height;
}

void ShowUnknownService(const std::string& path) {
    platform::ShowMessage("Service unknown for " + FileNameOf(path), platform::MessageIcon::Stop);
}

OpenResult OpenFile(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits) {
    FileContent content = ReadFileContent(path, pictures, limits);
    OpenResult result;
    switch (content.kind) {
    case OpenKind::None:
        if (!content.damage.empty())
            platform::ShowMessage(DamagedFileMessage(FileNameOf(path), content.damage), platform::MessageIcon::Stop);
        else if (!content.refusal.empty())
            platform::ShowMessage(FileNameOf(path) + ": " + content.refusal, platform::MessageIcon::Stop);
        else
            ShowUnknownService(path);
        return result;
    case OpenKind::Checkpoint:
        // Returns the untouched result, kind None and no document, without a message. Kind and
        // document are set together at the end, so a caller finds a document exactly when the kind
        // is not None.
        if (!ReadCheckpointPicture(*content.document, content.pictureRecord)) return result;
        break;
    case OpenKind::Picture:
    case OpenKind::Compressed:
    case OpenKind::Quadtree:
    case OpenKind::QuadtreeCheckpoint: break;
    }
    result.kind = content.kind;
    result.document = std::move(content.document);
    return result;
}
