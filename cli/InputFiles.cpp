/*
 * Opens a command's input from a path or from standard input and puts the input's name before
 * every message the readers give. ReadInputContent does the reading under a naming sink; OpenInput
 * builds on it, reports what cannot be used, fetches a checkpoint's picture and hands the document
 * over.
 */
#include "cli/InputFiles.h"

#include <cstdio>

#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "platform/Memory.h"
#include "platform/Message.h"

namespace cli {

namespace {

// The readers' own words ("Read error", "Invalid bitmap file") after the
// input's name, so a loop over folders tells which file it was.
platform::MessageSink NamingSink(const std::string& path) {
    // The name is captured by value, because the sink outlives this call and must not refer to its
    // parameter.
    return [shown = ShownInput(path)](const std::string& text, platform::MessageIcon) {
        std::fprintf(stderr, "tessaran-cli: %s: %s\n", shown.c_str(), Shown(text).c_str());
    };
}

void Tell(const std::string& text) { std::fprintf(stderr, "tessaran-cli: %s\n", text.c_str()); }

}  // namespace

FileContent ReadInputContent(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits) {
    platform::ScopedMessageSink named(NamingSink(path));
    if (!IsStandardStream(path)) return ReadFileContent(path, pictures, limits);
    platform::MemoryFile input = ReadStandardInput();
    // Held against the budget while the readers decode from it.
    const platform::MemoryInUse held(input.Length());
    return ReadFileContent(path, input, pictures, limits);
}

OpenResult OpenInput(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits) {
    FileContent content = ReadInputContent(path, pictures, limits);
    OpenResult result;
    switch (content.kind) {
    case OpenKind::None:
        if (!content.refusal.empty())
            Tell(ShownInput(path) + ": " + content.refusal);
        else
            Tell("Service unknown for " + ShownInput(path));
        // Every failing path returns the result as constructed, with no document moved into it.
        return result;
    case OpenKind::Checkpoint:
        if (IsStandardStream(path)) {
            Tell("a checkpoint on standard input has no picture beside it; name the checkpoint's file");
            return result;
        }
        // No message is added here. The naming sink ended with ReadInputContent, so whatever is
        // said now goes to the sink in force before it.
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

ImportLimits LookingLimits() {
    ImportLimits limits;
    // A side of 1 is the least accepted; the other limits keep their defaults.
    limits.minimumSide = 1;
    return limits;
}

}  // namespace cli
