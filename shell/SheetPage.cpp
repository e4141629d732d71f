/*
 * Gives a settings page its font, dialog-unit placement and error reporting, and saves the shared
 * settings to the profile on confirmation.
 */
#include "shell/SheetPage.h"

#include <QFontMetrics>
#include <QLineEdit>

#include "platform/Message.h"
#include "views/AppSettings.h"

SheetPage::SheetPage(AppSettings& settings, platform::Profile& profile, const QFont& pageFont, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_profile(profile) {
    setFont(pageFont);
    m_units = BaseUnitsOf(QFontMetrics(pageFont));
}

void SheetPage::OnOK() { SaveSettings(m_profile, m_settings); }

QRect SheetPage::Place(int x, int y, int width, int height) const {
    return MapDialogRect(m_units, x, y, width, height);
}

void SheetPage::Fail(QWidget* field, const QString& message) {
    platform::ShowMessage(message.toStdString(), platform::MessageIcon::Exclamation);
    if (!field) return;
    field->setFocus(Qt::OtherFocusReason);
    // A line edit's whole text is selected so that typing replaces it; other widgets only get the
    // focus.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}
