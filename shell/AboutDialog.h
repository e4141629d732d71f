#pragma once
// The About box: "About Tessaran", 147 x 94 dialog units in "Comic Sans MS"
// 8 points (a plain sans-serif face where that one is missing), the fern and
// the title picture, each at its own size in the middle of its frame, and
// the OK button. It has no text besides its caption.

#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* fernPicture() const { return m_fern; }
    QLabel* titlePicture() const { return m_title; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_fern = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_ok = nullptr;
};
