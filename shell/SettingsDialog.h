#pragma once
// "Basic Options": the modal sheet with the "Settings" and "Miscellaneous"
// pages. The sheet keeps the nine live settings for the life of the main
// frame; each showing builds the pages anew from them.
//
// Leaving a page for the other tab takes its controls into the live settings
// (with the range checks); OK does the same for the shown page and writes the
// nine values once for every page shown; Cancel drops only what was changed on
// the page shown at that moment.

#include <QDialog>
#include <QFont>
#include <array>

#include "views/AppSettings.h"

class QPushButton;
class QTabWidget;
class SheetPage;
namespace platform {
class Profile;
}

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(platform::Profile& profile, QWidget* owner = nullptr);

    AppSettings& settings() { return m_settings; }
    const AppSettings& settings() const { return m_settings; }
    const QFont& pageFont() const { return m_pageFont; }

    // Builds the pages and shows the sheet modally.
    int DoModal();

    // Also used by DoModal; tests drive the sheet through these without a
    // modal loop.
    void BuildPages();
    bool SelectPage(int index);  // false when the shown page refuses to be left
    int activePage() const { return m_active; }
    SheetPage* page(int index) const { return m_pages[index]; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* applyButton() const { return m_apply; }

    void accept() override;  // OK
    void reject() override;  // Cancel, Escape, closing the window

    static constexpr const char* kPageFontFamily = "Comic Sans MS";
    static constexpr int kPageFontPoints = 8;

private:
    void BuildPageFont();
    SheetPage* CreatePage(int index);
    void OnTabChanged(int index);
    void DropPages();

    platform::Profile& m_profile;
    AppSettings m_settings;
    QFont m_pageFont;
    QTabWidget* m_tabs = nullptr;
    std::array<QWidget*, 2> m_holders{};
    std::array<SheetPage*, 2> m_pages{};
    int m_active = 0;
    bool m_switching = false;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};
