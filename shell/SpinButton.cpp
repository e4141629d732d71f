/*
 * Two arrow buttons, and the Up and Down keys caught in the buddy field by an event filter, all
 * end in Step. Step clamps the position, writes it into the field and emits positionChanged.
 * SetRange and SetPosition only store their values, so field and listeners stay as they were until
 * the next step.
 */
#include "shell/SpinButton.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

SpinButton::SpinButton(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (QToolButton* button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        // A click on an arrow leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinButton::SetBuddy(QLineEdit* buddy) {
    if (m_buddy) m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy) m_buddy->installEventFilter(this);
}

void SpinButton::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

// The range is not applied here: 40000 is stored as -25536, and the next Step clamps it.
void SpinButton::SetPosition(int value) { m_position = static_cast<std::int16_t>(value & 0xFFFF); }

void SpinButton::Step(int delta) {
    // The limits may be given in reverse order, as 100 and 0; std::clamp needs the smaller first.
    const int low = std::min(m_lower, m_upper);
    const int high = std::max(m_lower, m_upper);
    m_position = std::clamp(m_position + delta, low, high);
    if (m_buddy) m_buddy->setText(QString::number(m_position));
    emit positionChanged(m_position);
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
