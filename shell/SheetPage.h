#pragma once
// What the two pages of the "Basic Options" sheet share: the live settings
// they edit, the profile OK writes to, the data exchange in both directions,
// and their controls placed in dialog units of the page font.

#include <QFont>
#include <QWidget>

#include "shell/DialogUnits.h"

struct AppSettings;
namespace platform {
class Profile;
}

class SheetPage : public QWidget {
    Q_OBJECT
public:
    SheetPage(AppSettings& settings, platform::Profile& profile, const QFont& pageFont, QWidget* parent);

    // Copies the fields into the controls (false), or the controls into the
    // fields with the range checks (true). A failing check shows its message,
    // puts the focus on the field and returns false; the fields read before it
    // keep their new values, as the exchange runs in order.
    virtual bool UpdateData(bool saveAndValidate) = 0;
    // Confirmation of the sheet: writes the nine live values to the profile.
    virtual void OnOK();

protected:
    // Setting up the page once its controls exist: the controls from the
    // fields; pages add their own steps.
    virtual void OnInitDialog() { UpdateData(false); }
    QRect Place(int x, int y, int width, int height) const;
    void Fail(QWidget* field, const QString& message);

    AppSettings& m_settings;
    platform::Profile& m_profile;

private:
    DialogBaseUnits m_units;
    friend class SettingsDialog;
};
