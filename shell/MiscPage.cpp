/*
 * Builds a settings page of three toggle buttons and a picture list, and moves their values to and
 * from the shared settings. The two kinds of control travel differently: toggles are exchanged
 * only in UpdateData(), while the list's selection goes straight into the live settings whenever
 * OnCommand() runs. Filling the list reads the profile instead, so list and live value can differ
 * until the next command.
 */
#include "shell/MiscPage.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "platform/Profile.h"
#include "shell/DataExchange.h"
#include "shell/ToggleButton.h"
#include "views/AppSettings.h"

MiscPage::MiscPage(AppSettings& settings, platform::Profile& profile, const QFont& pageFont, QWidget* parent)
    : SheetPage(settings, profile, pageFont, parent) {
    setFixedSize(Place(0, 0, kWidth, kHeight).size());
    const char* captions[3] = {"Do not show taskbar icon when started", "Do not show taskbar icon when minimized",
                               "Resume calculations when started"};
    for (int i = 0; i < 3; ++i) {
        auto* toggle = new ToggleButton(QString::fromLatin1(captions[i]), this);
        toggle->setAutoDefault(false);
        toggle->setGeometry(Place(15, 15 + 20 * i, 161, 15));
        // A click settles a stored 2: from then on the button's own state is saved, as 0 or 1.
        connect(toggle, &QPushButton::clicked, this, [this, i] {
            m_indeterminate[i] = false;
            OnCommand();
        });
        m_toggles[i] = toggle;
    }
    auto* group = new QGroupBox(QStringLiteral("Background image:"), this);
    group->setGeometry(Place(15, 73, 161, 40));
    m_list = new QListWidget(this);
    m_list->setGeometry(Place(27, 86, 137, 19));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnCommand(); });

    OnInitDialog();
}

void MiscPage::OnInitDialog() {
    SheetPage::OnInitDialog();
    // Without the blocker, clearing and selecting rows would run OnCommand() and overwrite the
    // live picture.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_list->insertItem(0, QStringLiteral("Windows 2000"));
    m_list->insertItem(1, QStringLiteral("Clouds"));
    m_list->insertItem(2, QStringLiteral("Black image"));
    // The list starts from what is saved, not from the live value.
    const int saved = m_profile.GetInt("Options", "Background image", kAbsentSetting);
    if (saved >= 0 && saved <= 2) {
        m_list->setCurrentRow(saved);
    } else {
        m_list->clearSelection();
        m_list->setCurrentRow(-1);
    }
}

void MiscPage::OnCommand() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // The rows are the codes; no row gives -1.
    m_settings.backgroundImage =
        static_cast<resources::Background>(selected.isEmpty() ? -1 : m_list->row(selected.first()));
}

// Loading also writes to value, putting back what WriteToggle() made of it. A field that comes
// back as 2 is remembered beside the button, which has only two states, so saving without a click
// returns 2.
void MiscPage::ExchangeToggle(bool save, int index, int& value) {
    QPushButton* toggle = m_toggles[index];
    if (save) {
        value = m_indeterminate[index] ? 2 : (toggle->isChecked() ? 1 : 0);
        return;
    }
    const ToggleWrite shown = WriteToggle(value);
    toggle->setChecked(shown.checked);
    m_indeterminate[index] = shown.fieldValue == 2;
    value = shown.fieldValue;
}

// The indices follow the captions' order, not the order of these calls.
bool MiscPage::UpdateData(bool save) {
    ExchangeToggle(save, 1, m_settings.minimizeIcon);
    ExchangeToggle(save, 2, m_settings.resume);
    ExchangeToggle(save, 0, m_settings.startIcon);
    return true;
}
