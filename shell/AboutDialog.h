#pragma once
// The About box: "About Tessaran", 147 x 122 dialog units in "Comic Sans MS"
// 8 points (a plain sans-serif face where that one is missing), the fern and
// the title picture, each at its own size in the middle of its frame, the
// licence under them and the OK button.

#include <QDialog>

class QLabel;
// The line of the About box that says under which terms the program comes.
inline constexpr const char* kAboutLicence =
    "Tessaran is free software under the GNU General Public License, version 3 or any later version "
    "(GPL-3.0-or-later), and comes with no warranty.";

class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* fernPicture() const { return m_fern; }
    QLabel* titlePicture() const { return m_title; }
    QLabel* licence() const { return m_licence; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_fern = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_licence = nullptr;
    QPushButton* m_ok = nullptr;
};
