#pragma once
// A comparison of one picture on worker threads of its own, told to the
// window thread through queued signals: each point as it is measured, then
// the end. Cancel stops the searches in hand at their next poll; the
// destructor cancels and waits, so nothing runs once the runner is gone.

#include <QObject>
#include <memory>
#include <set>
#include <thread>

#include "rd/Comparison.h"

class ComparisonRunner : public QObject {
    Q_OBJECT
public:
    explicit ComparisonRunner(QObject* parent = nullptr);
    ~ComparisonRunner() override;

    // Starts a run of plan over picture, leaving out the points of done;
    // false while one is running.
    bool Start(std::shared_ptr<const rd::Picture> picture, rd::ComparisonPlan plan, std::set<rd::PointKey> done);
    void Cancel();
    bool Running() const { return m_running; }
    bool Cancelled() const { return m_stop && m_stop->Requested(); }

signals:
    void pointMeasured(std::shared_ptr<rd::ComparedPoint> point, std::size_t done, std::size_t total);
    // After the last point, or once a cancel has stopped the workers.
    void finished();

private:
    void Join();

    std::unique_ptr<rd::StopSignal> m_stop;
    std::thread m_thread;
    bool m_running = false;
};
