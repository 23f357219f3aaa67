#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QSettings;
class QVariant;

// The settings record that keeps the language choice, opened here alone:
// the user's native settings (the registry on Windows, a file on Unix) under
// an organisation named after a version (g_AppTitle, "VXRTUNE V<label>", for
// this one), application g_SettingApp, key g_SettingKeyLang.
//
// Reading never waits and never throws: a record whose file is not a
// regular file (a FIFO, a folder) is skipped as damaged without being
// opened, and a value that cannot be decoded reads as nothing. A store into
// a record that holds such a value writes it anew, keeping what can still be
// read. A record file larger than kMaxBytes (one key takes a few bytes) is
// damaged too: it is not read, and a store writes it anew with the choice
// alone.
class SettingsRecord
{
public:
    static constexpr qint64 kMaxBytes = 16 * 1024;

    // This version's record.
    SettingsRecord();
    // The record of the version whose organisation name is given.
    explicit SettingsRecord(const QString &organisation);
    ~SettingsRecord();

    SettingsRecord(const SettingsRecord &) = delete;
    SettingsRecord &operator=(const SettingsRecord &) = delete;

    // The stored language code. 0 when there is none: the key absent, its
    // value no whole number within the 32-bit range (4294967298 is damage,
    // not 2), not decodable, or the record skipped.
    int storedCode() const;

    // Stores a code. False when it could not be stored: the record skipped,
    // or the store refused it.
    bool store(int code);

    // Whether the record could be opened; false when it was skipped.
    bool isUsable() const { return m_settings != nullptr || m_oversized; }

    // Where the record lives: a file on Unix, a registry key on Windows.
    QString fileName() const { return m_fileName; }

    // The English or Chinese choice stored by the newest version below this
    // one whose record holds either; 0 when none does. Records of newer
    // versions, other names and other values do not count; they are read,
    // never written.
    static int earlierChoice();

    // A stored value as a language code, by the rule of storedCode().
    static int codeOf(const QVariant &value);

private:
    QString m_fileName;
    std::unique_ptr<QSettings> m_settings; // null when skipped or oversized
    bool m_oversized = false;
};
