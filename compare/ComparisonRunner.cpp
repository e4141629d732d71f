/*
 * Runs rd::RunComparison on one thread and passes its results to the window thread as queued
 * calls. m_running changes on the window thread only, so it needs no lock.
 */
#include "compare/ComparisonRunner.h"

#include <QMetaObject>
#include <QPointer>

ComparisonRunner::ComparisonRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<std::shared_ptr<rd::ComparedPoint>>();
}

ComparisonRunner::~ComparisonRunner() {
    Cancel();
    Join();
}

bool ComparisonRunner::Start(std::shared_ptr<const rd::Picture> picture, rd::ComparisonPlan plan,
                             std::set<rd::PointKey> done) {
    if (m_running) return false;
    // Assigning to a std::thread that is still joinable ends the program, and the old thread must
    // be done with its stop signal before that is replaced.
    Join();
    m_stop = std::make_unique<rd::StopSignal>();
    m_running = true;
    const rd::StopSignal* stop = m_stop.get();
    // The thread holds what it needs by value; it reaches this object only
    // through queued calls, which Qt drops once the object is gone.
    m_thread = std::thread([this, stop, picture = std::move(picture), plan = std::move(plan), done = std::move(done)] {
        rd::RunComparison(
            *picture, plan, done, *stop, [this](rd::ComparedPoint&& measured, const rd::ComparisonProgress& progress) {
                auto point = std::make_shared<rd::ComparedPoint>(std::move(measured));
                QMetaObject::invokeMethod(
                    this, [this, point, progress] { emit pointMeasured(point, progress.done, progress.total); },
                    Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before finished is emitted, so a receiver may call Start at once.
                m_running = false;
                Join();
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

// Returns without waiting; before the first Start there is no signal to set.
void ComparisonRunner::Cancel() {
    if (m_stop) m_stop->Request();
}

void ComparisonRunner::Join() {
    if (m_thread.joinable()) m_thread.join();
}
