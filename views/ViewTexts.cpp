/*
 * Fills numbers into fixed status-bar texts.
 */
#include "views/ViewTexts.h"

// The last % has no digit after it and stays as it is: 37 gives "37%".
QString EncodedText(int percent) { return QStringLiteral("  Encoded :   %1%").arg(percent); }

QString ElapsedTimeText(long long seconds) { return QStringLiteral("  Elapsed Time :   %1").arg(seconds); }

QString RmseText(int meanSquaredError) { return QStringLiteral("  RMSE :   %1").arg(meanSquaredError); }

QString IterationText(int iteration) { return QStringLiteral("  Iteration number :   %1").arg(iteration); }

QString TimeRmseText(unsigned seconds, unsigned meanSquaredError) {
    // Each arg() fills the lowest placeholder left, so seconds must come first.
    return QStringLiteral("  Time :   %1   RMSE :   %2").arg(seconds).arg(meanSquaredError);
}
