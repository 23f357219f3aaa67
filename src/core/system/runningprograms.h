#pragma once

#include <QString>
#include <QStringList>

// The programs the user's processes run, by their full paths: a copy among
// them is in use, and cannot be replaced while it runs (Windows).
class RunningPrograms
{
public:
    RunningPrograms();

    bool runs(const QString &program) const;

private:
    QStringList m_paths; // cleaned, with '/' separators
};
