#pragma once
// Deciding what a file holds, for every way of opening one (the application's
// Open, command line, dropped files, desktop requests, the resume scan, and
// the command-line tool's commands and its info). The content decides, never
// the name:
//   1. a picture, by its first two bytes         -> encoding window
//   2. else a compressed file ("FRC" 0)          -> decoding window
//   2a. else a quadtree file ("FRQT")           -> decoding window
//      (a damaged one: a message naming the file and what is wrong)
//   3. else a checkpoint ("TMP" 0) whose picture -> encoding window that
//      beside it reads with the same size           resumes the job
//      (else nothing, silently)
//   3b. else a quadtree job's checkpoint ("TMPQ") -> encoding window that
//      resumes the job (a damaged one: a message naming the file and what
//      is wrong)
//   3a. else, when it carries the compressed file's or the checkpoint's
//      signature, it is one of ours that is damaged: "NAME is damaged: ..."
//      saying where (files/DamagedFile.h), and nothing
//   4. else, given a picture library, a picture of another program (PNG,
//      JPEG, ...) made grey by its one rule           -> encoding window
//      (a picture it knows but cannot take: a message naming the file and
//      the reason, and nothing)
//   5. else "Service unknown for <name>" (stop icon) and nothing.
// The readers' own messages ("Read error", ...) may come first, through
// platform::ShowMessage.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/CheckpointPair.h"
#include "files/Document.h"
#include "job/CheckpointNames.h"
#include "job/PictureLibrary.h"
#include "platform/Folders.h"

enum class OpenKind {
    None,        // nothing opens; any message has been shown
    Picture,     // rasterImage holds the picture
    Compressed,  // compressedImage holds the transform set
    Checkpoint,  // resumeState holds the job, rasterImage its picture
    Quadtree,    // quadtreeImage holds the adaptive partition's transform set
    // quadtreeJob holds the adaptive partition's job, rasterImage its picture
    QuadtreeCheckpoint,
};

struct OpenResult {
    OpenKind kind = OpenKind::None;
    std::unique_ptr<Document> document;  // set, with path and title, unless kind is None
};

// Opens the file at path and fills a document with what it holds.
//
// A file that cannot be opened or read at all (missing, no access, a folder,
// a device error while reading) is not a kind: platform::FileError, naming
// the path and the reason, leaves this function, and the caller shows it (the
// application in its error box, the command-line tool on standard error).
// When the file does not open, nothing has been shown before. Exhausted
// memory leaves as std::bad_alloc; a file that declares more than the
// memory budget (platform/Memory.h) is refused before anything is allocated
// for it, with a message naming the file and the memory. The picture beside a checkpoint is
// different: if it cannot be opened or read, the checkpoint is dropped
// silently and the result is None.
// pictures, when given, reads the formats of other programs, within limits.
OpenResult OpenFile(const std::string& path, const PictureLibrary* pictures = nullptr, const ImportLimits& limits = {});

// Steps 1 to 4 without the picture beside a checkpoint and without any
// message: what describing a file needs. Errors leave as for OpenFile.
struct FileContent {
    OpenKind kind = OpenKind::None;              // None: no reader took it
    std::uint64_t bytes = 0;                     // the file's length
    std::string refusal;                         // None: why a reader refused a file of its kind
    std::string damage;                          // None: what is wrong with a damaged file of ours
    std::optional<PictureRecord> pictureRecord;  // a checkpoint's record of its picture, when it has one
    std::unique_ptr<Document> document;          // always set, with path, title and a picture's origin
};
FileContent ReadFileContent(const std::string& path, const PictureLibrary* pictures = nullptr,
                            const ImportLimits& limits = {});
// The same for a file already open (standard input read into memory, say),
// path naming it in the document.
FileContent ReadFileContent(const std::string& path, platform::File& file, const PictureLibrary* pictures = nullptr,
                            const ImportLimits& limits = {});

// Reads the picture beside the checkpoint document holds into its
// rasterImage; false, silently, when it is missing, unreadable, not the
// picture the job was written with (by its record), or of another size than
// the job.
bool ReadCheckpointPicture(Document& document, const std::optional<PictureRecord>& record);

// Step 5's message.
void ShowUnknownService(const std::string& path);

// The file name of a path: the part after its last '/'.
using platform::FileNameOf;
