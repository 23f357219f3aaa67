#pragma once

#include "core/policy/policies.h"

#include <QCoreApplication>
#include <QStringList>

// The report's lines on the administrator's policies: each one in force with
// where it came from (HKLM, HKCU or the file), each value set aside and why,
// and each policy file left unread and why.
class PolicySection
{
    // Part of the report: its texts share the report's catalogue context.
    Q_DECLARE_TR_FUNCTIONS(DiagnosticReport)

public:
    static QStringList lines(const Policies &policies = Policies::inForce());

    // How the report and the boxes name the folder the ExtractionFolder
    // policy sets; empty when path is not in that folder.
    static QString folderNote(const QString &path, const Policies &policies = Policies::inForce());
};
