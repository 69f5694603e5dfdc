// Work on a thread of its own that can be asked to stop between steps, reporting its progress
// and its end to the window thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace browser {

class Job : public QObject {
    Q_OBJECT

public:
    // `work` runs on the job's thread; it looks at `stop` between steps and calls `progress`
    // with the steps done.
    using Work = std::function<void(const std::atomic<bool>& stop,
                                    const std::function<void(int)>& progress)>;

    explicit Job(Work work, QObject* parent = nullptr);
    ~Job() override;  // asks the work to stop and waits for it

    void start();
    void stop() { stop_ = true; }

signals:
    void progressed(int done);
    void finished();  // the work has returned; what it wrote is safe to read

private:
    Work work_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace browser
