/*
 * Runs a modal two-tab sheet over one live settings object. BuildPages makes both tab holders but
 * only the first page; the other is created when first selected, as a child of its holder. A tab
 * click goes through OnTabChanged to SelectPage, which moves on only once the shown page's
 * UpdateData(true) succeeds. Closing the sheet destroys the pages, while m_settings stays for the
 * next showing.
 */
#include "shell/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/DialogFont.h"
#include "shell/MiscPage.h"
#include "shell/SettingsPage.h"

SettingsDialog::SettingsDialog(platform::Profile& profile, QWidget* owner) : QDialog(owner), m_profile(profile) {
    setWindowTitle(QStringLiteral("Basic Options"));
    setModal(true);
    BuildPageFont();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_apply = buttons->addButton(QDialogButtonBox::Apply);
    // No page ever reports a pending change.
    m_apply->setEnabled(false);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, &SettingsDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsDialog::OnTabChanged);
    setFont(m_pageFont);
}

void SettingsDialog::BuildPageFont() {
    // The pages' own font; a plain face stands in when the machine has none
    // of that name.
    m_pageFont = DialogFont(QString::fromLatin1(kPageFontFamily), kPageFontPoints);
}

void SettingsDialog::DropPages() {
    // Removing the current tab makes QTabWidget emit currentChanged, which would enter SelectPage
    // halfway through the teardown.
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0) {
        QWidget* holder = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // removeTab only detaches the holder; deleting it takes the page along, since the page is
        // its child.
        delete holder;
    }
    m_holders = {};
    m_pages = {};
}

void SettingsDialog::BuildPages() {
    DropPages();
    const QSignalBlocker quiet(m_tabs);
    const QString titles[2] = {QStringLiteral("Settings"), QStringLiteral("Miscellaneous")};
    // Both holders take the larger page's size, so the tab control never resizes.
    QSize size;
    {
        const DialogBaseUnits units = BaseUnitsOf(QFontMetrics(m_pageFont));
        size = MapDialogRect(units, 0, 0, std::max(SettingsPage::kWidth, MiscPage::kWidth),
                             std::max(SettingsPage::kHeight, MiscPage::kHeight))
                   .size();
    }
    for (int i = 0; i < 2; ++i) {
        auto* holder = new QWidget;
        holder->setMinimumSize(size);
        m_holders[i] = holder;
        m_tabs->addTab(holder, titles[i]);
    }
    m_active = 0;
    m_tabs->setCurrentIndex(0);
    CreatePage(0);
}

SheetPage* SettingsDialog::CreatePage(int index) {
    // A page built earlier in this showing is returned as it stands, its controls not reloaded.
    if (m_pages[index]) return m_pages[index];
    SheetPage* page =
        index == 0 ? static_cast<SheetPage*>(new SettingsPage(m_settings, m_profile, m_pageFont, m_holders[index]))
                   : static_cast<SheetPage*>(new MiscPage(m_settings, m_profile, m_pageFont, m_holders[index]));
    page->move(0, 0);
    page->show();
    m_pages[index] = page;
    return page;
}

bool SettingsDialog::SelectPage(int index) {
    // After DropPages there is no active page, so selection is refused until BuildPages has run.
    if (index < 0 || index > 1 || !m_pages[m_active]) return false;
    if (index == m_active) return true;
    if (!m_pages[m_active]->UpdateData(true)) return false;
    m_active = index;
    CreatePage(index);
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    return true;
}

void SettingsDialog::OnTabChanged(int index) {
    if (m_switching) return;
    // The tab has moved already; put it back until the shown page lets go.
    const int target = index;
    // From tab 0, a click on tab 1 arrives with the widget at 1 and m_active still 0: the widget
    // goes back to 0, then SelectPage(1) moves it again if page 0 accepts. The flag keeps
    // setCurrentIndex from re-entering this slot.
    m_switching = true;
    m_tabs->setCurrentIndex(m_active);
    m_switching = false;
    SelectPage(target);
}

int SettingsDialog::DoModal() {
    BuildPages();
    return exec();
}

void SettingsDialog::accept() {
    // Only the shown page needs taking in: another built page passed UpdateData(true) when it was
    // left. A refusal keeps the sheet open.
    if (m_pages[m_active] && !m_pages[m_active]->UpdateData(true)) return;
    for (SheetPage* page : m_pages)
        if (page) page->OnOK();
    DropPages();
    QDialog::accept();
}

void SettingsDialog::reject() {
    DropPages();
    QDialog::reject();
}
