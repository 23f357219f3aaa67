/*
 * Merges the raw values of the policy stores into one Policies and notes for each value whether it
 * is in force or why not. read() takes the stores in the order given; idOf() finds the table's
 * entry, then numberOf() or expand() converts the value. The first valid value of a policy wins,
 * and a bad one is listed without changing a setting or ending the reading.
 */
#include "core/policy/policyreader.h"

#include "vxrtune_policies.h"

#include <QDir>
#include <QStringList>

#include <iterator>

namespace {

using Problem = Policies::Value::Problem;

constexpr int kPolicyCount = int(std::size(kPolicyTable));

// Returns the index in kPolicyTable, or -1. read() casts that index to PolicyId, so the table and
// the enum must keep the same order.
int idOf(const QString &name)
{
    // Registry value names are told apart regardless of case; so are the file's.
    for (int id = 0; id < kPolicyCount; ++id) {
        if (name.compare(QLatin1String(kPolicyTable[id].name), Qt::CaseInsensitive) == 0)
            return id;
    }
    return -1;
}

// The value as text for the report: lists are joined, and bytes are written in hex, so 0x01 0xFF
// reads "01ff".
QString shown(const QVariant &value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral("; "));
    if (value.type() == QVariant::ByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

// A number as the store gives one: a DWORD from the registry, decimal text
// from a file.
bool numberOf(const QVariant &value, bool textOnly, int *number)
{
    bool ok = false;
    // Text must be a whole decimal number: "12" passes, "0x12" and "12a" do not.
    if (textOnly) {
        if (value.type() == QVariant::String)
            *number = value.toString().toInt(&ok, 10);
        return ok;
    }
    if (value.type() != QVariant::Int && value.type() != QVariant::UInt)
        return false;
    *number = value.toInt(&ok);
    return ok;
}

// No digit may start a name, so "$5" stays plain text.
bool nameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// On failure the result is left untouched and unset names the variable. Text put in for a variable
// is not searched again, so a "%" or "$" in its value stays as it is.
bool PolicyReader::expand(const QString &text, bool dollarForms,
                          const QProcessEnvironment &environment, QString *expanded, QString *unset)
{
    QString out;
    // A variable that is set but empty counts as set and adds nothing.
    const auto variable = [&](const QString &name) {
        if (!environment.contains(name)) {
            if (unset)
                *unset = name;
            return false;
        }
        out += environment.value(name);
        return true;
    };
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            // With "%APP%/x" the end is 4, the name is the 3 characters from 1, and reading goes
            // on at 5. Without a closing "%" the end is -1, which the test below also turns away.
            const int end = text.indexOf(QLatin1Char('%'), i + 1);
            // "%" alone, or "%%", stays as written.
            if (end > i + 1) {
                if (!variable(text.mid(i + 1, end - i - 1)))
                    return false;
                i = end + 1;
                continue;
            }
        } else if (dollarForms && c == QLatin1Char('$') && i + 1 < text.size()) {
            // With "${HOME}/x" the name runs from 2 to 6 and reading goes on at 7, past the brace;
            // with "$HOME/x" it runs from 1 to 5 and goes on at 5.
            const bool braced = text.at(i + 1) == QLatin1Char('{');
            int start = braced ? i + 2 : i + 1;
            int end = start;
            if (end < text.size() && nameStart(text.at(end))) {
                while (end < text.size() && nameChar(text.at(end)))
                    ++end;
                // An unclosed brace, as in "${HOME", is no variable: the "$" is copied below and
                // the rest follows as text.
                if (!braced || (end < text.size() && text.at(end) == QLatin1Char('}'))) {
                    if (!variable(text.mid(start, end - start)))
                        return false;
                    i = braced ? end + 1 : end;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    *expanded = out;
    return true;
}

Policies PolicyReader::read(const QList<PolicySource::Store> &stores,
                            const QProcessEnvironment &environment)
{
    Policies policies;
    // Set only by a valid value, so a bad one in an earlier store leaves the policy open to a
    // later store.
    bool decided[kPolicyCount] = {};
    for (const PolicySource::Store &store : stores) {
        if (store.refusal != PolicySource::Store::Refusal::None) {
            policies.refusedFiles.append({store.origin, store.refusedPath, store.refusal});
            continue;
        }
        for (auto it = store.values.cbegin(); it != store.values.cend(); ++it) {
            Policies::Value found;
            found.origin = store.origin;
            found.value = shown(it.value());
            const int id = idOf(it.key());
            if (id < 0) {
                found.name = it.key();
                found.problem = Problem::Unknown;
                policies.values.append(found);
                continue;
            }
            const PolicyEntry &entry = kPolicyTable[id];
            // The table's spelling replaces the store's, since Policies::originOf() compares names
            // exactly.
            found.name = QLatin1String(entry.name);
            int number = 0;
            QString folder;
            // Asked first: an overridden value is not checked for further problems.
            if (decided[id]) {
                found.problem = Problem::Overridden;
            } else if (entry.type == PolicyType::Number) {
                if (!numberOf(it.value(), store.textOnly, &number))
                    found.problem = Problem::WrongType;
                else if (number < entry.minimum || number > entry.maximum)
                    found.problem = Problem::OutOfRange;
            } else if (it.value().type() != QVariant::String) {
                found.problem = Problem::WrongType;
            } else if (!expand(it.value().toString().trimmed(), store.dollarVariables, environment,
                               &folder, &found.detail)) {
                found.problem = Problem::UnsetVariable;
            } else if (!QDir::isAbsolutePath(QDir::fromNativeSeparators(folder))) {
                // Relative to wherever the launcher was started: never meant.
                found.problem = Problem::NotAbsolute;
            }
            // Added whether good or bad, and before the switch, which relies on this value being
            // the last in the list.
            policies.values.append(found);
            if (found.problem != Problem::None)
                continue;
            decided[id] = true;
            switch (PolicyId(id)) {
            case PolicyId::ExtractionFolder:
                // Cleaning drops a trailing slash except at a root, so "/data//x/" becomes
                // "/data/x" and then gets its one slash back, while "/" stays.
                policies.extractionFolder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
                if (!policies.extractionFolder.endsWith(QLatin1Char('/')))
                    policies.extractionFolder += QLatin1Char('/');
                // The list holds a copy of found, so the copy is what must be changed.
                policies.values.last().detail = policies.extractionFolder;
                break;
            case PolicyId::UseInstalledTools: policies.useInstalledTools = number == 1; break;
            case PolicyId::Language: policies.language = number; break;
            // The sense is turned round: the policy's 0 sets eventLogOff.
            case PolicyId::EventLog: policies.eventLogOff = number == 0; break;
            }
        }
    }
    return policies;
}
