#include "core/report/reportgatherer.h"

#include "core/report/diagnosticreport.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The worker. Its object lives on the owner's thread and deletes itself
// there once run() has returned; run() itself touches only its own members.
class ReportThread : public QThread
{
    Q_OBJECT

public:
    ReportThread(const QStringList &displayLines, std::shared_ptr<StopFlag> stop)
        : m_displayLines(displayLines)
        , m_stop(std::move(stop))
    {}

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

} // namespace

ReportGatherer::ReportGatherer(const QStringList &displayLines, QObject *parent)
    : QObject(parent)
    , m_stop(std::make_shared<StopFlag>(false))
{
    auto *thread = new ReportThread(displayLines, m_stop);
    // Queued across the threads; gone with this object, so a report that
    // comes after its owner reaches no one.
    connect(thread, &ReportThread::built, this, &ReportGatherer::ready);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The thread must not outlive the program's statics it reads.
        connect(app, &QCoreApplication::aboutToQuit, thread, [thread, stop = m_stop] {
            stop->store(true);
            thread->wait(kQuitWaitMs);
        });
    }
    thread->start();
}

ReportGatherer::~ReportGatherer()
{
    m_stop->store(true);
}

#include "reportgatherer.moc"
