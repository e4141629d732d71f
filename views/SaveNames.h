#pragma once
// The name a Save As dialog offers and the suffix it makes sure of: the
// picture's own name with the chosen filter's suffix (lena.bmp gives
// lena.tsi, beside it), and a name typed without any suffix gets the
// filter's. Plain functions, so tests check them without a dialog.

#include <QString>
#include <string>

// The suffix of a filter's first pattern without its dot: "tsi" for
// "Tessaran Images (*.tsi)"; empty for "(*.*)", "(*)" or no pattern.
QString FilterSuffix(const QString& filter);

// name with ".suffix" added when its file name has no '.' of its own and
// suffix is not empty.
QString WithSuffix(const QString& name, const QString& suffix);

// The file Save As offers for a document opened from path (titled title):
// the title up to its first '.', then ".suffix", in the folder of path; just
// the name when the document came from the checkpoint folder or from
// nowhere.
QString SuggestedSaveName(const std::string& path, const std::string& title, const QString& suffix,
                          const std::string& checkpointFolder = {});
