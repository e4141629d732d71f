#include "shell/SettingsPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

#include "codec/Methods.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "shell/DataExchange.h"
#include "shell/SpinButton.h"
#include "views/AppSettings.h"

namespace {

void CheckOnly(QButtonGroup* group, int index) {
    // An exclusive group refuses to uncheck its last button; a value outside
    // the group must show none checked.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == index);
    group->setExclusive(true);
}

}  // namespace

QRect AtLeast(QRect place, const QSize& needed) {
    place.setWidth(std::max(place.width(), needed.width()));
    if (place.height() < needed.height()) {
        place.moveTop(place.top() - (needed.height() - place.height()) / 2);
        place.setHeight(needed.height());
    }
    return place;
}

SettingsPage::SettingsPage(AppSettings& settings, platform::Profile& profile, const QFont& pageFont, QWidget* parent)
    : SheetPage(settings, profile, pageFont, parent) {
    setFixedSize(Place(0, 0, kWidth, kHeight).size());
    auto label = [this](const QString& caption, int x, int y, int w, int h) {
        auto* l = new QLabel(caption, this);
        // A face wider than the one the page is laid out for must not cut a
        // caption short.
        l->setGeometry(AtLeast(Place(x, y, w, h), l->sizeHint()));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setContentsMargins(0, 0, 0, 0);
    };
    label(QStringLiteral("Contrast :"), 8, 13, 35, 8);
    m_contrast = NumberField(44, 11);
    m_contrastSpin = Spin(80, 11, m_contrast);
    label(QStringLiteral("Brightness :"), 98, 13, 42, 8);
    m_brightness = NumberField(140, 11);
    m_brightnessSpin = Spin(176, 11, m_brightness);

    label(QStringLiteral("Compressed image size :"), 8, 41, 77, 8);
    m_sizeGroup = new QButtonGroup(this);
    Radio(m_sizeGroup, QStringLiteral("Original size"), 93, 41, 95, 10);
    Radio(m_sizeGroup, QStringLiteral("Double original size"), 93, 52, 95, 10);
    Radio(m_sizeGroup, QStringLiteral("Half original size"), 93, 63, 95, 10);

    label(QStringLiteral("Compression method :"), 8, 79, 77, 8);
    m_methodGroup = new QButtonGroup(this);
    // One button per encoder, labelled by the encoders' table, at the
    // page's place for it (x, y, width, height); one without a place of its
    // own goes below the last.
    static constexpr int kMethodPlaces[][4] = {{93, 79, 93, 10}, {93, 92, 95, 10}, {93, 106, 29, 8}};
    int nextY = 119;
    for (const MethodInfo& method : Methods()) {
        const auto code = static_cast<std::size_t>(method.code);
        const QString label = QString::fromUtf8(method.label);
        if (code < std::size(kMethodPlaces)) {
            const int* at = kMethodPlaces[code];
            Radio(m_methodGroup, label, at[0], at[1], at[2], at[3]);
        } else {
            Radio(m_methodGroup, label, 93, nextY, 95, 10);
            nextY += 13;
        }
    }
    m_range = NumberField(138, 104);
    m_rangeSpin = Spin(174, 104, m_range);

    // The adaptive partition's tolerance, on the line below its button and
    // lined up with the range field above. Any tenth within its range may
    // be typed, so it is a spin box of its own rather than a read-only field.
    auto* toleranceLabel = new QLabel(QStringLiteral("Tolerance :"), this);
    // Set against its field, whatever the face's width.
    toleranceLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    toleranceLabel->setContentsMargins(0, 0, 0, 0);
    const QRect labelPlace = Place(93, kToleranceY + 2, 43, 8);
    toleranceLabel->setGeometry(
        labelPlace.adjusted(std::min(0, labelPlace.width() - toleranceLabel->sizeHint().width()), 0, 0,
                            std::max(0, toleranceLabel->sizeHint().height() - labelPlace.height())));
    m_tolerance = new QDoubleSpinBox(this);
    m_tolerance->setDecimals(1);
    m_tolerance->setRange(quadtree::kMinimumTolerance, quadtree::kMaximumTolerance);
    m_tolerance->setSingleStep(0.5);
    m_tolerance->setAlignment(Qt::AlignCenter);
    m_tolerance->setGeometry(AtLeast(Place(138, kToleranceY, 44, 12), m_tolerance->minimumSizeHint()));
    m_tolerance->setToolTip(
        QStringLiteral("Quadtree compression splits a block while its error per pixel "
                       "(root mean square) is above this"));

    OnInitDialog();
}

QLineEdit* SettingsPage::NumberField(int x, int y) {
    auto* field = new QLineEdit(this);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignCenter);
    field->setGeometry(Place(x, y, 35, 12));
    field->setTextMargins(0, 0, 0, 0);
    return field;
}

SpinButton* SettingsPage::Spin(int x, int y, QLineEdit* partner) {
    auto* spin = new SpinButton(this);
    spin->setGeometry(Place(x, y, 8, 12));
    spin->SetBuddy(partner);
    return spin;
}

QRadioButton* SettingsPage::Radio(QButtonGroup* group, const QString& caption, int x, int y, int width, int height) {
    auto* radio = new QRadioButton(caption, this);
    // "M.C." is laid out 8 units high, less than its button and caption
    // take at any scale: it grows about its middle.
    radio->setGeometry(AtLeast(Place(x, y, width, height), radio->sizeHint()));
    group->addButton(radio, static_cast<int>(group->buttons().size()));
    return radio;
}

void SettingsPage::OnInitDialog() {
    SheetPage::OnInitDialog();
    m_contrastSpin->SetRange(5, 6);
    m_contrastSpin->SetPosition(m_settings.contrastBits);
    m_brightnessSpin->SetRange(7, 8);
    m_brightnessSpin->SetPosition(m_settings.brightnessBits);
    m_rangeSpin->SetRange(10, 100);
    m_rangeSpin->SetPosition(m_settings.range);
}

bool SettingsPage::ExchangeNumber(bool save, QLineEdit* field, int& value, int minimum, int maximum) {
    if (!save) {
        field->setText(QString::number(value));
        return true;
    }
    const std::optional<int> parsed = ParseInteger(field->text());
    if (!parsed) {
        Fail(field, QString::fromLatin1(kParseIntegerMessage));
        return false;
    }
    value = *parsed;
    if (!InRange(value, minimum, maximum)) {
        Fail(field, RangeMessage(minimum, maximum));
        return false;
    }
    return true;
}

bool SettingsPage::UpdateData(bool save) {
    if (save) {
        // The buttons' ids are the codes; none checked gives -1.
        m_settings.compressionMethod = static_cast<Method>(m_methodGroup->checkedId());
        m_settings.imageSize = static_cast<ImageSize>(m_sizeGroup->checkedId());
    } else {
        CheckOnly(m_methodGroup, RadioToCheck(static_cast<int>(m_settings.compressionMethod),
                                              static_cast<int>(m_methodGroup->buttons().size())));
        CheckOnly(m_sizeGroup, RadioToCheck(static_cast<int>(m_settings.imageSize), 3));
    }
    // The spin box keeps its value inside its range; the setting takes it as
    // the profile keeps it.
    if (save)
        m_settings.quadtreeTolerance = KeptTolerance(m_tolerance->value());
    else
        m_tolerance->setValue(KeptTolerance(m_settings.quadtreeTolerance));
    return ExchangeNumber(save, m_brightness, m_settings.brightnessBits, 7, 8) &&
           ExchangeNumber(save, m_contrast, m_settings.contrastBits, 5, 6) &&
           ExchangeNumber(save, m_range, m_settings.range, 10, 100);
}
