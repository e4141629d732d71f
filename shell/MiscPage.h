#pragma once
// The "Miscellaneous" page: the three notification-area and start-up options
// as toggle buttons, and the start picture of decoding in a list.

#include <array>

#include "shell/SheetPage.h"

class QListWidget;
class QPushButton;

class MiscPage : public SheetPage {
    Q_OBJECT
public:
    MiscPage(AppSettings& settings, platform::Profile& profile, const QFont& pageFont, QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;

    // The page's size in dialog units.
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 127;

    QPushButton* startIconToggle() const { return m_toggles[0]; }
    QPushButton* minimizeIconToggle() const { return m_toggles[1]; }
    QPushButton* resumeToggle() const { return m_toggles[2]; }
    // The rows are the codes of the start pictures.
    QListWidget* backgroundList() const { return m_list; }

protected:
    void OnInitDialog() override;

private:
    // Every command on the page first takes the list's selection as the live
    // start picture (-1 when none is selected).
    void OnCommand();
    void ExchangeToggle(bool save, int index, int& value);

    std::array<QPushButton*, 3> m_toggles{};
    std::array<bool, 3> m_indeterminate{};  // a stored 2, shown off, read back as 2
    QListWidget* m_list = nullptr;
};
