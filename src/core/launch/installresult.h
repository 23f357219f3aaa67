#pragma once

#include "core/install/toolinstaller.h"
#include "core/system/heldfile.h"
#include "core/system/systemerror.h"

#include <QMetaType>
#include <QString>

#include <memory>

// A folder that refused the launcher (Documents) before the copy went to
// the fallback folder: what its file work did, and the system's code.
struct PlaceRefusal
{
    QString folder; // empty when no folder was refused
    ToolInstaller::Outcome outcome = ToolInstaller::Outcome::CopyFailed;
    SystemError error; // the refusal of the file work, or of the start there
};

// What the file work for one click found and did: everything the start and,
// when it fails, the error box's diagnosis need.
struct InstallResult
{
    QString model;
    QString folder;     // the extraction folder, with its trailing slash
    QString exePath;    // the copy's full path, to start
    QString bundlePath; // the bundle entry the copy comes from
    ToolInstaller::Outcome outcome = ToolInstaller::Outcome::CopyFailed;
    SystemError error; // the system's refusal behind a failed outcome, if one came
    // The up-to-date copy, held unchanged until it is started (Windows); let
    // go by the start, or with the last copy of the result.
    std::shared_ptr<HeldFile> held;
    // Set when this is the fallback folder's work: Documents' refusal.
    PlaceRefusal refused;
};

Q_DECLARE_METATYPE(InstallResult)
