#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private world below one folder: HOME and the XDG folders, and with them
// the Documents folder and the settings record, so that a test, a launcher
// it starts or a benchmark never sees or changes the real user's files.
namespace PrivateHome {

// Makes the folders the variables below name; the runtime folder is the
// owner's alone, as the toolkit demands.
void makeFolders(const QString &home);

// HOME and the XDG variables, each pointing below home.
QList<QPair<QByteArray, QString>> variables(const QString &home);

// Makes the folders and points this process's variables at them; the
// toolkit reads them on first use, so this comes before the application.
void enter(const QString &home);

// This process's environment with the variables pointing below home, for a
// process to be started there (the folders are the caller's to make).
QProcessEnvironment environment(const QString &home);

} // namespace PrivateHome

// A private home in a temporary folder, entered at once and removed with
// the object.
class TestHome
{
public:
    TestHome();
    // templatePath as QTemporaryDir takes it, to place the home on a given disk.
    explicit TestHome(const QString &templatePath);

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString documents() const { return path() + QStringLiteral("/Documents"); }

private:
    void enter();

    QTemporaryDir m_dir;
};
