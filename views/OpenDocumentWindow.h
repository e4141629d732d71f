#pragma once
// Opening the document windows: the one place where a filled document becomes
// an MDI child of the main window with the view its kind needs.
//   Picture    -> encoding view (EncodingView) on the picture
//   Checkpoint, QuadtreeCheckpoint -> encoding view that resumes the job at
//                once (ResumeEncoding)
//   Compressed -> decoding view (DecodingView)
// The document window (DocumentWindow) is captioned with the document's title and
// owns the document and its view; closing it stops any encoding first.

#include <cstdint>
#include <memory>

#include "job/OpenFile.h"
#include "views/ViewOptions.h"

class ViewHost;
class QMdiSubWindow;

// Shows a window for what OpenFile returned; nullptr (and nothing shown) for
// OpenKind::None. The window is visible and active when this returns.
// A decoding whose pictures would need more than half of physical memory is
// refused with a message giving the size, before anything is allocated.
QMdiSubWindow* OpenDocumentWindow(ViewHost& host, OpenResult opened);
// The same with the view's options other than the program's.
QMdiSubWindow* OpenDocumentWindowWith(ViewHost& host, OpenResult opened, const ViewOptions& options);
// The same with another bound of a decoding's memory, in bytes.
QMdiSubWindow* OpenDocumentWindowWithin(ViewHost& host, OpenResult opened, std::uint64_t memoryBound,
                                        const ViewOptions& options = {});
