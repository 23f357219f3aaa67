#pragma once

#include "core/install/installedtools.h"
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

// Where a click's tool is started from: the extraction folder (Documents),
// the per-user fallback folder, or the installation's own tools folder.
enum class ToolPlace { Documents, Fallback, Installation };

// What the file work for one click found and did: everything the start and,
// when it fails, the error box's diagnosis need.
struct InstallResult
{
    ToolPlace place = ToolPlace::Documents;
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
    // Why the installation's tools folder was not used, where it was tried.
    InstalledTools::Check installed = InstalledTools::Check::NotTried;
};

Q_DECLARE_METATYPE(InstallResult)
