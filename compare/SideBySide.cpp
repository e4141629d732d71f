/*
 * Shows the picked decoding on the left and another contender's on the right, with captions, zoom
 * controls and optional error maps. Show and ChooseOther record what is wanted and call Refresh,
 * which settles the other contender, finds its point, fills both panes and finally emits
 * otherShown if that point changed. Zooming takes a second path: panes and buttons alter the one
 * m_viewport, and ViewportChanged then repaints both sides. m_picked is set only together with a
 * valid m_points, and the code that reads points relies on that.
 */
#include "compare/SideBySide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

#include "compare/ZoomedPicture.h"
#include "views/ColourLegend.h"
#include "workbench/BlockPlacement.h"
#include "workbench/ColourScale.h"
#include "workbench/PictureError.h"

namespace {

// The error map over the picture, as the workbench's windows show it: each
// 8 x 8 block in the colour of its mean squared error, the picture showing
// through.
constexpr int kMapAlpha = 170;

QString Figures(const rd::Row& row) {
    return QStringLiteral("%1 bytes, %2 bpp, PSNR %3 dB, SSIM %4")
        .arg(QLocale().toString(static_cast<qulonglong>(row.bytes)))
        .arg(row.bpp, 0, 'f', 3)
        .arg(row.psnr, 0, 'f', 2)
        .arg(row.ssim, 0, 'f', 4);
}

// Blocks without an error value stay transparent, and blocks that reach past the right or bottom
// edge are clipped to the picture.
QImage ErrorMapPicture(const workbench::BlockPlacement& placement, const std::vector<double>& errors,
                       const workbench::ColourScale& scale) {
    QImage map(placement.pictureWidth(), placement.pictureHeight(), QImage::Format_ARGB32_Premultiplied);
    map.fill(Qt::transparent);
    for (std::size_t k = 0; k < errors.size() && k < placement.count(); ++k) {
        const workbench::PixelRect r = placement.RangeRect(k);
        const workbench::Rgb c = scale.Colour(errors[k]);
        const QColor colour(c.r, c.g, c.b, kMapAlpha);
        // The format stores colours already multiplied by alpha: with alpha 170, a channel of 255
        // is kept as 170 and one of 128 as 85.
        const QRgb premultiplied = qPremultiply(colour.rgba());
        for (int y = r.y; y < r.y + r.side && y < map.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(map.scanLine(y));
            for (int x = r.x; x < r.x + r.side && x < map.width(); ++x) line[x] = premultiplied;
        }
    }
    return map;
}

}  // namespace

// source must not be null, as its size sets up the viewport. That reads m_source, not the
// parameter, which has been moved from by then; m_source is declared before m_viewport, so it is
// initialised first.
SideBySide::SideBySide(std::shared_ptr<const rd::Picture> source, std::vector<Choice> contenders, QWidget* parent)
    : QWidget(parent),
      m_source(std::move(source)),
      m_contenders(std::move(contenders)),
      m_viewport(m_source->width, m_source->height) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    m_leftCaption = new QLabel(this);
    m_leftCaption->setWordWrap(true);
    m_leftCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* besideRow = new QHBoxLayout;
    auto* besideLabel = new QLabel(QStringLiteral("&Beside it:"), this);
    m_chooser = new QComboBox(this);
    besideLabel->setBuddy(m_chooser);
    // The label is what the user reads; the codec name goes along as item data, by which Refresh
    // and the activated handler identify a contender.
    for (const Choice& c : m_contenders) m_chooser->addItem(c.label, QString::fromStdString(c.name));
    besideRow->addWidget(besideLabel);
    besideRow->addWidget(m_chooser, 1);
    m_rightCaption = new QLabel(this);
    m_rightCaption->setWordWrap(true);
    m_rightCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_left = new ZoomedPicture(m_viewport, this);
    m_right = new ZoomedPicture(m_viewport, this);
    grid->addWidget(new QLabel(QStringLiteral("<b>Picked on the chart</b>"), this), 0, 0);
    grid->addLayout(besideRow, 0, 1);
    grid->addWidget(m_leftCaption, 1, 0);
    grid->addWidget(m_rightCaption, 1, 1);
    grid->addWidget(m_left, 2, 0);
    grid->addWidget(m_right, 2, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    auto* controls = new QHBoxLayout;
    m_errorMaps = new QCheckBox(QStringLiteral("&Error maps"), this);
    controls->addWidget(m_errorMaps);
    controls->addSpacing(12);
    // The panes signal only changes made with the mouse on themselves, so a button has to call
    // ViewportChanged after its action.
    const auto zoomButton = [&](const QString& text, auto action) {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] {
            action();
            ViewportChanged();
        });
        controls->addWidget(button);
    };
    zoomButton(QStringLiteral("&Fit"), [this] { m_viewport.Fit(m_left->width(), m_left->height()); });
    for (int scale : {1, 2, 4})
        zoomButton(QStringLiteral("%1:1").arg(scale), [this, scale] { m_viewport.SetScale(scale); });
    m_zoom = new QLabel(this);
    controls->addWidget(m_zoom);
    controls->addStretch(1);
    layout->addLayout(controls);
    auto* hint = new QLabel(
        QStringLiteral("Wheel: zoom \u00b7 drag: scroll \u00b7 Shift+drag: zoom to an area \u00b7 double click: fit"),
        this);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);
    m_legend = new ColourLegend(this);
    m_legend->setVisible(false);
    layout->addWidget(m_legend);

    connect(m_left, &ZoomedPicture::viewportChanged, this, &SideBySide::ViewportChanged);
    connect(m_right, &ZoomedPicture::viewportChanged, this, &SideBySide::ViewportChanged);
    connect(m_errorMaps, &QCheckBox::toggled, this, &SideBySide::SetErrorMaps);
    // activated comes only from the user's choice, not from setCurrentIndex, so Refresh can move
    // the chooser without being called again through ChooseOther.
    connect(m_chooser, &QComboBox::activated, this,
            [this](int index) { ChooseOther(m_chooser->itemData(index).toString().toStdString()); });
    Refresh();
}

QString SideBySide::LabelOf(const std::string& name) const {
    for (const Choice& c : m_contenders)
        if (c.name == name) return c.label;
    return QString::fromStdString(name);
}

// Keeps the pointer, not a copy, so the vector must outlive its use here. A null pointer or an
// index out of range counts as nothing picked, which lets Refresh dereference m_points once
// m_picked is set.
void SideBySide::Show(const std::vector<rd::ComparedPoint>* points, std::optional<std::size_t> picked) {
    m_points = points;
    m_picked = points && picked && *picked < points->size() ? picked : std::nullopt;
    Refresh();
}

// The name is a wish: with a point picked, Refresh hands it to rd::OtherContender and stores the
// answer in m_other, so otherContender() may return another name.
void SideBySide::ChooseOther(const std::string& name) {
    m_other = name;
    Refresh();
}

void SideBySide::ViewportChanged() {
    m_zoom->setText(QStringLiteral("Zoom %1 %").arg(std::lround(m_viewport.scale() * 100)));
    m_left->update();
    m_right->update();
}

QString SideBySide::caption(int side) const { return (side == 0 ? m_leftCaption : m_rightCaption)->text(); }

bool SideBySide::errorMapsOn() const { return m_errorMaps->isChecked(); }

// Serves callers and the checkbox alike. When the box has to change, toggled runs this method once
// more inside the call; there the states agree, so it goes no deeper, and the outer call repeats
// the same settings.
void SideBySide::SetErrorMaps(bool on) {
    if (m_errorMaps->isChecked() != on) m_errorMaps->setChecked(on);  // toggled calls back here
    m_left->ShowErrorMap(on);
    m_right->ShowErrorMap(on);
    m_legend->setVisible(on && m_picked);
    if (on) UpdateErrorMaps();
}

void SideBySide::Refresh() {
    // Kept so that otherShown is emitted only on a change and receivers are not told the same
    // thing twice.
    const std::optional<std::size_t> before = m_otherPoint;
    m_otherPoint.reset();
    if (!m_picked) {
        m_leftCaption->clear();
        m_rightCaption->clear();
        m_left->SetPicture({}, QStringLiteral("Click a point of the chart to see its decoding here."));
        m_right->SetPicture(
            {}, QStringLiteral("The decoding of another contender at the same bytes, or fewer, shows here."));
        m_chooser->setEnabled(false);
        const int jpeg = m_chooser->findData(QStringLiteral("jpeg"));
        if (jpeg >= 0) m_chooser->setCurrentIndex(jpeg);
        m_legend->setVisible(false);
        if (before) emit otherShown(std::nullopt);
        return;
    }
    const rd::ComparedPoint& picked = (*m_points)[*m_picked];
    std::vector<std::string> names;
    for (const Choice& c : m_contenders) names.push_back(c.name);
    // Must be settled before the loop, which selects m_other in the chooser, and before the search
    // for its point.
    m_other = rd::OtherContender(names, picked.row.codec, m_other);
    m_chooser->setEnabled(true);
    // The picked contender is not offered beside itself.
    for (int i = 0; i < m_chooser->count(); ++i) {
        const bool self = m_chooser->itemData(i).toString().toStdString() == picked.row.codec;
        if (auto* model = qobject_cast<QStandardItemModel*>(m_chooser->model()))
            if (QStandardItem* item = model->item(i)) item->setEnabled(!self);
        if (m_chooser->itemData(i).toString().toStdString() == m_other) m_chooser->setCurrentIndex(i);
    }
    m_leftCaption->setText(
        QStringLiteral("%1 %2: %3")
            .arg(LabelOf(picked.row.codec), QString::fromStdString(picked.row.setting), Figures(picked.row)));
    m_left->SetPicture(picked.decoded);

    const QString other = LabelOf(m_other);
    m_otherPoint = rd::NearestAtOrUnder(*m_points, m_other, picked.row.bytes);
    if (m_otherPoint) {
        const rd::ComparedPoint& beside = (*m_points)[*m_otherPoint];
        m_rightCaption->setText(
            QStringLiteral("%1 %2: %3").arg(other, QString::fromStdString(beside.row.setting), Figures(beside.row)));
        m_right->SetPicture(beside.decoded);
    } else {
        // No point fits for one of two reasons: all are larger than the picked one, and the
        // smallest is named, or there are none at all.
        const std::optional<std::size_t> smallest = rd::Smallest(*m_points, m_other);
        const QString why =
            smallest ? QStringLiteral("%1 has no point at or under %2 bytes: its smallest takes %3 bytes.")
                           .arg(other, QLocale().toString(static_cast<qulonglong>(picked.row.bytes)),
                                QLocale().toString(static_cast<qulonglong>((*m_points)[*smallest].row.bytes)))
                     : QStringLiteral("%1 has no measured point yet.").arg(other);
        m_rightCaption->setText(other);
        m_right->SetPicture({}, why);
    }
    // Fits once, at the first picked point, because the panes have no laid-out size in the
    // constructor. Later picks keep zoom and position, so the same detail can be compared from
    // point to point.
    if (!m_fitted) {
        m_viewport.Fit(m_left->width(), m_left->height());
        m_fitted = true;
    }
    if (errorMapsOn()) UpdateErrorMaps();
    m_legend->setVisible(errorMapsOn());
    ViewportChanged();
    // Emitted last, so a receiver that asks for otherPoint() or a caption gets the new state.
    if (before != m_otherPoint) emit otherShown(m_otherPoint);
}

void SideBySide::UpdateErrorMaps() {
    if (!m_picked) return;
    const std::optional<std::size_t> shown[2] = {m_picked, m_otherPoint};
    if (shown[0] == m_mapsOf[0] && shown[1] == m_mapsOf[1]) return;
    const workbench::BlockPlacement placement(m_source->width, m_source->height, 1.0);
    std::vector<double> errors[2];
    std::vector<double> all;
    for (int side = 0; side < 2; ++side) {
        if (!shown[side]) continue;
        const std::vector<std::uint8_t>& decoded = (*m_points)[*shown[side]].decoded;
        // BlockErrors gets bare pointers, so both buffers must have the same length. A decoding of
        // another size, such as an empty one, is left without errors and adds nothing to the
        // scale.
        if (decoded.size() != m_source->pixels.size()) continue;
        errors[side] = workbench::BlockErrors(placement, decoded.data(), m_source->pixels.data());
        all.insert(all.end(), errors[side].begin(), errors[side].end());
    }
    // One scale for both, so the same colour is the same error on either side.
    const workbench::ColourScale scale = workbench::ColourScale::ForValues(all);
    m_left->SetErrorMap(ErrorMapPicture(placement, errors[0], scale));
    // A null image here is skipped by the pane, which draws a map only if its size equals the
    // picture's; on the left, an empty list gives a fully transparent map to the same effect.
    m_right->SetErrorMap(errors[1].empty() ? QImage() : ErrorMapPicture(placement, errors[1], scale));
    m_legend->Set(QStringLiteral("Error map: mean squared error of each 8 \u00d7 8 block, one scale for both"),
                  scale.maximum());
    m_mapsOf[0] = shown[0];
    m_mapsOf[1] = shown[1];
}
