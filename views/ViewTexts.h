#pragma once
// The status-bar texts of the two views, all of the form two blanks, a
// label, " :", three blanks and a number.

#include <QString>

QString EncodedText(int percent);  // "  Encoded :   37%"
QString ElapsedTimeText(long long seconds);
QString RmseText(int meanSquaredError);
QString IterationText(int iteration);
QString TimeRmseText(unsigned seconds, unsigned meanSquaredError);
