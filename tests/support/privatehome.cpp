/*
 * Moves a process's home below a given folder by making the folder tree and setting the
 * environment to match. Both enter(), for this process, and environment(), for a child, take their
 * values from variables(), so the two agree. TestHome calls enter() on its temporary folder from
 * both constructors.
 */
#include "privatehome.h"

#include <QDir>
#include <QFile>

namespace PrivateHome {

void makeFolders(const QString &home)
{
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral(".local/share"));
    QDir(home).mkpath(QStringLiteral(".cache"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QList<QPair<QByteArray, QString>> variables(const QString &home)
{
    // These paths must match the folders made in makeFolders(); a change to one needs the same
    // change in the other.
    return {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
        {"XDG_RUNTIME_DIR", home + QStringLiteral("/runtime")},
    };
}

void enter(const QString &home)
{
    makeFolders(home);
    for (const auto &variable : variables(home))
        qputenv(variable.first.constData(), QFile::encodeName(variable.second));
}

QProcessEnvironment environment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert() replaces a value inherited from the system environment, so the real HOME does not
    // reach the child.
    for (const auto &variable : variables(home))
        env.insert(QString::fromLatin1(variable.first), variable.second);
    return env;
}

} // namespace PrivateHome

TestHome::TestHome()
{
    enter();
}

TestHome::TestHome(const QString &templatePath)
    : m_dir(templatePath)
{
    enter();
}

void TestHome::enter()
{
    // Without a temporary folder the environment stays as it was; callers can tell by isValid().
    if (!m_dir.isValid())
        return;
    PrivateHome::enter(m_dir.path());
    // Tests and benchmarks run headless unless the caller chose a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
