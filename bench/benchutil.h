#pragma once

#include "privatehome.h"
#include "vxrtune_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// What the benchmark programs share: how they fail, their options, their
// private home (the tests' own), file removal and the summary of a series
// of timings.
namespace bench {

// The program's name in its messages; main() sets it.
inline const char *g_program = "vxrtune bench";

[[noreturn]] inline void fail(const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", g_program, qPrintable(what));
    std::exit(1);
}

// The options both programs take: [--reps N] [--model NAME] [--work DIR].
struct Options
{
    QString model = QStringLiteral(VXRTUNE_MODEL_6);
    QString work; // where the private home goes; empty: the temporary folder
    int reps = 11;
};

// Parses argv; extra(option, value) may take one more option with a value.
inline Options parseOptions(int argc, char *argv[],
                            const std::function<bool(const QByteArray &, const char *)> &extra = {})
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--reps" && hasValue)
            options.reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--model" && hasValue)
            options.model = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--work" && hasValue)
            options.work = QString::fromLocal8Bit(argv[++i]);
        else if (!hasValue || !extra || !extra(arg, argv[++i]))
            fail(QStringLiteral("usage: %1 [--reps N] [--model NAME] [--work DIR]")
                     .arg(QLatin1String(g_program)));
    }
    return options;
}

// A private home in the work folder, which should sit on the disk whose
// speed is of interest, made the program's HOME.
inline std::unique_ptr<TestHome> privateHome(const Options &options)
{
    const QString base = options.work.isEmpty() ? QDir::tempPath() : options.work;
    auto home = std::make_unique<TestHome>(base + QLatin1Char('/') + QLatin1String(g_program)
                                           + QStringLiteral("-XXXXXX"));
    if (!home->isValid())
        fail(QStringLiteral("cannot make a work folder"));
    return home;
}

// Removes a file of the benchmark's own, read-only copies included.
inline void removeFile(const QString &path)
{
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!QFile::remove(path))
        fail(QStringLiteral("cannot remove ") + path);
}

// Timings in milliseconds, printed as: name median min max count.
struct Series
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char *name) const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        const double median = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
        std::printf("%s %.3f %.3f %.3f %zu\n", name, median, s.front(), s.back(), n);
    }
};

} // namespace bench
