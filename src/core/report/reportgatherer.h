#pragma once

#include "core/system/stopflag.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The diagnostic report built on a thread of its own, for a window that
// must not wait for it: ready() brings the text back to the owner's thread,
// once, after the worker has left it in its file too.
//
// The owner may go at any time: the gathering then stops at its next file
// and its thread ends by itself; nothing on that thread refers to the owner
// (the signal's connection goes with it). When the application object
// ends, gatherings still under way are stopped and waited for briefly,
// never longer.
class ReportGatherer : public QObject
{
    Q_OBJECT

public:
    // Starts at once. displayLines as DiagnosticReport::build takes them,
    // found on the window's thread.
    explicit ReportGatherer(const QStringList &displayLines, QObject *parent = nullptr);
    ~ReportGatherer() override;

    // How long the application object's end waits for the gatherings it
    // stopped, all together.
    static constexpr int kQuitWaitMs = 500;

signals:
    void ready(const QString &text);

private:
    std::shared_ptr<StopFlag> m_stop;
};
