#include "shell/AboutDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "artwork/AboutPictures.h"
#include "shell/DialogFont.h"
#include "shell/DialogUnits.h"

namespace {

QLabel* Picture(QWidget* parent, int id, const QRect& place) {
    auto* label = new QLabel(parent);
    // Drawn for the screen's pixel ratio, so a fine screen shows it sharp.
    const int scale = std::max(1, static_cast<int>(std::ceil(parent->devicePixelRatioF())));
    label->setPixmap(QPixmap::fromImage(AboutPicture(id, scale)));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(place);
    return label;
}

// The frames were laid out for a face whose units hold each picture whole;
// with a smaller face (the usual stand-in) the pictures would be cut, so the
// units grow to the least that shows both, and the box keeps its proportions.
DialogBaseUnits UnitsShowingBothPictures(DialogBaseUnits units) {
    auto atLeast = [](int& unit, int pixels, int dialogUnits, int perUnit) {
        const int needed = (pixels * perUnit + dialogUnits - 1) / dialogUnits;
        if (unit < needed) unit = needed;
    };
    atLeast(units.x, 100, 55, 4);
    atLeast(units.x, 160, 85, 4);
    atLeast(units.y, 128, 70, 8);
    atLeast(units.y, 128, 69, 8);
    return units;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tessaran"));
    setObjectName(QStringLiteral("dialog100"));
    const QFont font = DialogFont(QStringLiteral("Comic Sans MS"), 8);
    setFont(font);

    const DialogBaseUnits units = UnitsShowingBothPictures(BaseUnitsOf(QFontMetrics(font)));
    // Below the pictures, the terms the program is given under.
    setFixedSize(MapDialogRect(units, 0, 0, 147, 122).size());
    m_fern = Picture(this, kAboutFernPicture, MapDialogRect(units, 2, 2, 55, 70));
    m_title = Picture(this, kAboutTitlePicture, MapDialogRect(units, 60, 2, 85, 69));
    m_licence = new QLabel(QString::fromUtf8(kAboutLicence), this);
    m_licence->setWordWrap(true);
    m_licence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_licence->setGeometry(MapDialogRect(units, 2, 74, 143, 28));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(MapDialogRect(units, 49, 103, 48, 14));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}
