#pragma once

#include <QStringList>

// What a second handle gets done to a copy that the click's file work has
// just written and holds, as the click leaves it before the start: each
// entry a change that went through, or why the trial could not be made;
// empty when every change was refused. Windows only: elsewhere nothing is
// held and the answer says so.
QStringList heldCopyBreaches(const QString &bundlePath, const QString &copyPath);
