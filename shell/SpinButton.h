#pragma once
// An up-down control beside a read-only number field: its arrows (and the
// arrow keys in the field) step its position within its range and write the
// position into the field as a decimal integer.

#include <QWidget>

class QLineEdit;
class QToolButton;

class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* buddy() const { return m_buddy; }
    void SetRange(int lower, int upper);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    // Takes the low 16 bits of value as a signed position; the field is left
    // as it is until the position is stepped.
    void SetPosition(int value);
    int position() const { return m_position; }
    // One step up (+1) or down (-1), kept inside the range, and into the field.
    void Step(int delta);

signals:
    void positionChanged(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_buddy = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
};
