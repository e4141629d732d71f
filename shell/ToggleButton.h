#pragma once
// A push button that stays in or out, whose "in" state is plain to see: many
// styles show a checked push button only a shade darker than an unchecked
// one. In, the button is filled with the highlight colour and its caption
// carries a tick; out, it is an ordinary button with an empty box. The colours
// come from the palette, mended where a scheme would not let them read.

#include <QPushButton>

struct ToggleColours {
    QColor fill;  // the button's face
    QColor text;  // caption and tick
};
// What a toggle in this state is painted with under this palette.
ToggleColours ToggleColoursOf(const QPalette& palette, bool checked, bool enabled = true);

class ToggleButton : public QPushButton {
    Q_OBJECT
public:
    explicit ToggleButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
