#pragma once
// The "Settings" page: the bit widths of contrast and brightness, the output
// size of decoding windows, the encoder, the M.C. sample percentage and the
// quadtree's tolerance.

#include "shell/SheetPage.h"

#include <QRect>
#include <QSize>

class QButtonGroup;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class SpinButton;

// A control's place grown to what it needs: wider to the right, taller
// about its middle.
QRect AtLeast(QRect place, const QSize& needed);

class SettingsPage : public SheetPage {
    Q_OBJECT
public:
    SettingsPage(AppSettings& settings, platform::Profile& profile, const QFont& pageFont, QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;

    // The page's size in dialog units.
    static constexpr int kWidth = 219;
    // The fourth method and its tolerance take the two lines below the
    // first three's 124 units.
    static constexpr int kHeight = 146;
    static constexpr int kToleranceY = 130;

    QLineEdit* contrastField() const { return m_contrast; }
    QLineEdit* brightnessField() const { return m_brightness; }
    QLineEdit* rangeField() const { return m_range; }
    SpinButton* contrastSpin() const { return m_contrastSpin; }
    SpinButton* brightnessSpin() const { return m_brightnessSpin; }
    SpinButton* rangeSpin() const { return m_rangeSpin; }
    // The buttons' ids are the codes: Original, Double, Half.
    QButtonGroup* sizeGroup() const { return m_sizeGroup; }
    // The buttons' ids are the codes: Classical, Fast, M.C., Quadtree.
    QButtonGroup* methodGroup() const { return m_methodGroup; }
    QDoubleSpinBox* toleranceField() const { return m_tolerance; }

protected:
    void OnInitDialog() override;

private:
    QLineEdit* NumberField(int x, int y);
    SpinButton* Spin(int x, int y, QLineEdit* partner);
    QRadioButton* Radio(QButtonGroup* group, const QString& caption, int x, int y, int width, int height);
    bool ExchangeNumber(bool save, QLineEdit* field, int& value, int minimum, int maximum);

    QLineEdit* m_contrast = nullptr;
    QLineEdit* m_brightness = nullptr;
    QLineEdit* m_range = nullptr;
    SpinButton* m_contrastSpin = nullptr;
    SpinButton* m_brightnessSpin = nullptr;
    SpinButton* m_rangeSpin = nullptr;
    QButtonGroup* m_sizeGroup = nullptr;
    QButtonGroup* m_methodGroup = nullptr;
    QDoubleSpinBox* m_tolerance = nullptr;
};
