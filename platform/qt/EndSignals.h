#pragma once
// The signals that end a desktop program from outside as a Qt signal on the
// user-interface thread: SIGTERM (a logout, a shutdown, kill) and SIGHUP (the
// terminal it was started from closed), so that the program can end the way
// closing its window does. A hang-up the process ignores (nohup) stays
// ignored. One object at a time.

#include <QObject>

class QSocketNotifier;

namespace platform {

class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    // The signals get back the actions they had before.
    ~EndSignals() override;

signals:
    void endRequested(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace platform
