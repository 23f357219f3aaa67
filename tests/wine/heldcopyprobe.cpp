// Writes a model's copy as a click does and, while the copy is held, tries
// to rename, remove and rewrite it through a second handle, under the real
// system (wine for the Windows build). Prints what went through and ends
// with 0 when nothing did.
//
//   heldcopyprobe BUNDLED_TOOL COPY
#include "heldcopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: heldcopyprobe BUNDLED_TOOL COPY\n");
        return 2;
    }
    QDir().mkpath(QFileInfo(args.at(2)).path());
    const QStringList breaches = heldCopyBreaches(args.at(1), args.at(2));
    for (const QString &breach : breaches)
        std::printf("held copy: %s\n", qUtf8Printable(breach));
    if (breaches.isEmpty())
        std::printf("held copy: rename, removal and writing refused until let go\n");
    return breaches.isEmpty() ? 0 : 1;
}
