#pragma once

#include "privatehome.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The QtTest main of every suite; the suite links Qt5::Test.

// Tests of the core link no widgets and run on a plain application object.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Runs a suite in a private home. The home must be in place before the
// application object exists: the settings machinery remembers its folders
// on first use.
template<typename TestObject>
int runTestSuite(int argc, char *argv[])
{
    TestHome testHome;
    TestApplication app(argc, argv);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

#define VXRTUNE_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        return runTestSuite<TestObject>(argc, argv);                                               \
    }

#ifdef Q_OS_UNIX
// Permission bits are no obstacle to root, so a failure that rests on them can
// only be produced by an ordinary user. The unprivileged registrations set
// VXRTUNE_TEST_UNPRIVILEGED, where such a row must run, not skip.
#define REQUIRE_UNPRIVILEGED()                                                                     \
    do {                                                                                           \
        if (::geteuid() == 0) {                                                                    \
            if (qEnvironmentVariableIsSet("VXRTUNE_TEST_UNPRIVILEGED"))                            \
                QFAIL("the unprivileged run is running as root");                                  \
            QSKIP("root ignores permission bits; runs in the unprivileged registration");          \
        }                                                                                          \
    } while (false)
#endif
