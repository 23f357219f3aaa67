#include "core/install/installedtools.h"

#include "core/install/bundledigests.h"
#include "core/install/toolinstaller.h"
#include "core/system/fileentry.h"
#include "core/system/foldertrust.h"
#include "core/system/regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_installationFolder;
}

QString InstalledTools::installationFolder()
{
    if (!g_installationFolder.isEmpty())
        return g_installationFolder;
    // Asked from the work's threads: the toolkit's own cache of the path is
    // not guarded, a static's first initialisation is.
    static const QString own = QCoreApplication::applicationDirPath();
    return own;
}

void InstalledTools::setInstallationFolder(const QString &folder)
{
    g_installationFolder = folder;
}

QString InstalledTools::folder()
{
    return installationFolder() + QStringLiteral("/tools/");
}

QString InstalledTools::toolPath(const QString &model)
{
    return ToolInstaller::targetPath(folder(), model);
}

InstalledTools::Check InstalledTools::check(const QString &model, const StopFlag *stop,
                                            HeldFile *held)
{
    held->release();
    const QString path = toolPath(model);
    if (!isPresent(path))
        return Check::Missing;
    // Held before it is judged (Windows): from then on neither the file nor
    // a folder above it can be renamed or replaced, so the rights read are
    // the rights of the file started.
    if (!held->hold(path))
        return Check::Shared;
    Check check = Check::Shared;
    if (FolderTrust::judgeInstalled(folder(), path) == FolderTrust::Verdict::Trusted) {
        const QString bundle = ToolInstaller::bundlePath(model);
        QFile file;
        RegularFile::Facts facts;
        const RegularFile::Opened opened = RegularFile::openRead(file, path, &facts);
        if (opened == RegularFile::Opened::Absent)
            check = Check::Missing;
        else if (opened != RegularFile::Opened::File || facts.size != QFileInfo(bundle).size())
            check = Check::Different;
        else {
            switch (BundleDigests::compare(file, bundle, stop)) {
            case BundleDigests::Match::Same: check = Check::Usable; break;
            case BundleDigests::Match::Different: check = Check::Different; break;
            case BundleDigests::Match::Stopped: check = Check::Stopped; break;
            }
        }
    }
    if (check != Check::Usable)
        held->release();
    return check;
}
