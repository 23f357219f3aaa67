#pragma once

#include "core/launch/launchdiagnosis.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

// The box of a failed start, for a click in the window and for "--model"
// alike: the title and first line as ever, then why and where.
class StartErrorBox
{
    // The texts began in the window and the catalogue keeps them under its
    // name; they stay there, so the English entries still match.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Modal; returns when it is closed.
    static void show(QWidget *parent, const QString &modelName,
                     const LaunchDiagnosis::Finding &finding);

    // The lines that say why a start failed and what to do, in the current
    // language; model names the tool where the cause concerns it.
    static QString reason(LaunchDiagnosis::Cause cause, const QString &model);

    // The title of the launcher's error boxes.
    static QString title();
};
