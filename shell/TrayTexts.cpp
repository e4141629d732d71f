/*
 * Joins the program's title and one line per job, with each line built by RunningJobText.
 */
#include "shell/TrayTexts.h"

QString RunningJobText(const RunningJob& job) { return QStringLiteral("%1: %2%").arg(job.title).arg(job.percent); }

QString TrayToolTip(const QString& programTitle, const std::vector<RunningJob>& jobs) {
    QString tip = programTitle;
    for (const RunningJob& job : jobs) tip += QStringLiteral("\n") + RunningJobText(job);
    return tip;
}
