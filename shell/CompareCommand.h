#pragma once
// The View menu's Compare: the Compare window of the picture a document
// window shows, one for each such window (asking again brings it up).

class CompareWindow;
class PictureView;
class QWidget;

// The window opened or brought up; nullptr when the view holds no picture.
CompareWindow* OpenCompareWindow(QWidget& frame, PictureView& view);
