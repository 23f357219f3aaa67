#include "core/report/reportgatherer.h"

#include "core/report/diagnosticreport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

namespace {

class ReportThread;

// The gatherings whose threads have not been deleted yet. Touched on the
// owners' thread only: where the threads are made, deleted, and where the
// application object ends.
QSet<ReportThread *> &gatherings()
{
    static QSet<ReportThread *> threads;
    return threads;
}

// The worker. Its object lives on the owner's thread and deletes itself
// there once run() has returned; run() itself touches only its own members.
class ReportThread : public QThread
{
    Q_OBJECT

public:
    ReportThread(const QStringList &displayLines, std::shared_ptr<StopFlag> stop)
        : m_displayLines(displayLines)
        , m_stop(std::move(stop))
    {
        gatherings().insert(this);
    }
    ~ReportThread() override { gatherings().remove(this); }

    void stop() { m_stop->store(true); }

signals:
    void built(const QString &text);

protected:
    void run() override
    {
        const QString text = DiagnosticReport::build(m_displayLines, EventLog(), m_stop.get());
        // A stopped report is incomplete and no one waits for it.
        if (stopRequested(m_stop.get()))
            return;
        DiagnosticReport::save(text);
        emit built(text);
    }

private:
    const QStringList m_displayLines;
    const std::shared_ptr<StopFlag> m_stop;
};

// Run as the application object ends, with or without its event loop (a
// "--model" start has none): a gathering must not outlive the program's
// statics that it reads, and the end must not wait on a read that hangs.
void stopGatherings()
{
    for (ReportThread *thread : qAsConst(gatherings()))
        thread->stop();
    const QDeadlineTimer deadline(ReportGatherer::kQuitWaitMs);
    for (ReportThread *thread : qAsConst(gatherings()))
        thread->wait(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

ReportGatherer::ReportGatherer(const QStringList &displayLines, QObject *parent)
    : QObject(parent)
    , m_stop(std::make_shared<StopFlag>(false))
{
    static const bool registered = (qAddPostRoutine(stopGatherings), true);
    Q_UNUSED(registered)
    auto *thread = new ReportThread(displayLines, m_stop);
    // Queued across the threads; gone with this object, so a report that
    // comes after its owner reaches no one.
    connect(thread, &ReportThread::built, this, &ReportGatherer::ready);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Work for later reading: where the system weighs threads' priorities,
    // the window's comes first.
    thread->start(QThread::LowPriority);
}

ReportGatherer::~ReportGatherer()
{
    m_stop->store(true);
}

#include "reportgatherer.moc"
