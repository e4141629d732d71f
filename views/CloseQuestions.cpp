/*
 * Words the three questions and turns a message box's buttons into a CloseAnswer. The builders
 * only fill a CloseQuestion from what the caller passes in; its kind then picks the set of
 * buttons, and for the stop question canKeep decides whether the keeping button can be pressed. An
 * empty checkpoint path selects the wording for work that cannot be kept. The stop question's
 * button texts come from shared functions, so its explanation and its buttons use the same words.
 */
#include "views/CloseQuestions.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

CloseQuestion UnsavedResultQuestion(const QString& title) {
    CloseQuestion q;
    q.kind = CloseQuestion::Kind::UnsavedResult;
    q.text = QStringLiteral("The encoding of %1 has finished, but its result has not been saved.").arg(title);
    q.informative = QStringLiteral("Save it before the window closes? Discard throws the result away.");
    return q;
}

CloseQuestion RunningEncodingQuestion(const QString& title, int percent, bool resumeAtStart,
                                      const QString& checkpointFile, const QString& reason) {
    CloseQuestion q;
    q.kind = CloseQuestion::Kind::RunningEncoding;
    q.text = QStringLiteral("%1 is still being encoded (%2% done).").arg(title).arg(percent);
    if (checkpointFile.isEmpty()) {
        q.informative = QStringLiteral("The work so far cannot be kept: %1\nClose the window anyway? Its work is lost.")
                            .arg(reason);
        return q;
    }
    // QFileInfo only splits the path here: the text names the file first and then its folder, made
    // absolute.
    const QFileInfo kept(checkpointFile);
    if (resumeAtStart) {
        // Both names go in through one arg call, which fills the places in a single pass, so a %2
        // inside a file name stays as it is.
        q.informative = QStringLiteral(
                            "If the window closes now, the work so far is kept as %1 in %2, and the encoding goes "
                            "on the next time Tessaran starts.")
                            .arg(kept.fileName(), kept.absolutePath());
    } else {
        q.informative = QStringLiteral(
                            "If the window closes now, the work so far is kept as %1 in %2. To go on with it, open "
                            "that file with File > Open, or turn on \"Resume calculations when started\" "
                            "(Tessaran > Basic Options > Miscellaneous) before the next start.")
                            .arg(kept.fileName(), kept.absolutePath());
    }
    return q;
}

CloseQuestion StopEncodingQuestion(const QString& title, int percent, const QString& checkpointFile,
                                   const QString& reason) {
    CloseQuestion q;
    q.kind = CloseQuestion::Kind::StopEncoding;
    q.text = QStringLiteral("Stop the encoding of %1 (%2% done)?").arg(title).arg(percent);
    if (checkpointFile.isEmpty()) {
        q.informative = QStringLiteral("The work so far cannot be kept: %1").arg(reason);
        // Disables the keeping button in the box; the running question leaves canKeep at true,
        // since its box does not read it.
        q.canKeep = false;
        return q;
    }
    const QFileInfo kept(checkpointFile);
    q.informative = QStringLiteral(
                        "%1 keeps the work so far as %2 in %3, to go on with later. %4 throws it away. Start begins "
                        "a new search either way.")
                        .arg(StopAndKeepText(), kept.fileName(), kept.absolutePath(), StopAndDiscardText());
    return q;
}

QString StopAndKeepText() { return QStringLiteral("Stop and keep a checkpoint"); }

QString StopAndDiscardText() { return QStringLiteral("Stop and discard"); }

CloseAnswer AskOnCloseInMessageBox(QWidget* parent, const CloseQuestion& question) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Tessaran"));
    box.setIcon(QMessageBox::Warning);
    box.setText(question.text);
    box.setInformativeText(question.informative);
    if (question.kind == CloseQuestion::Kind::UnsavedResult) {
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        // Escape or closing the box counts as its Cancel button and so ends in the default branch.
        switch (box.exec()) {
        case QMessageBox::Save: return CloseAnswer::Save;
        case QMessageBox::Discard: return CloseAnswer::Discard;
        default: return CloseAnswer::Cancel;
        }
    }
    if (question.kind == CloseQuestion::Kind::StopEncoding) {
        QPushButton* keep = box.addButton(StopAndKeepText(), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(StopAndDiscardText(), QMessageBox::DestructiveRole);
        keep->setEnabled(question.canKeep);
        box.addButton(QMessageBox::Cancel);
        // The default has to be a button that can be pressed: when no checkpoint can be written,
        // that is the discarding one.
        box.setDefaultButton(keep->isEnabled() ? keep : discard);
        box.exec();
        // The pointers are compared because these two buttons were added with texts of their own,
        // so exec's return value names no standard button for them.
        if (box.clickedButton() == keep) return CloseAnswer::Close;
        if (box.clickedButton() == discard) return CloseAnswer::Discard;
        return CloseAnswer::Cancel;
    }
    QPushButton* close = box.addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(close);
    box.exec();
    // Any way out other than the Close button, Escape included, gives Cancel.
    return box.clickedButton() == close ? CloseAnswer::Close : CloseAnswer::Cancel;
}
