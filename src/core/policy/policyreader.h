#pragma once

#include "core/policy/policies.h"
#include "core/system/policysource.h"

#include <QProcessEnvironment>
#include <QString>

// Turns what the stores hold into the policies in force, by the table
// generated from policytable.json (vxrtune_policies.h): the first store that
// sets a value wins it (HKLM over HKCU, value by value); a value of the wrong
// type or out of range counts as not set and is kept, with why, for the
// report; a name the table lacks is kept as unknown. Never fails.
//
// Types: a registry DWORD reads as a number and a string as text; REG_SZ "1"
// where a DWORD is expected is the wrong type, as the templates never write
// one. A file's values are all text: a number there is written in decimal.
//
// ExtractionFolder: environment variables are expanded (%NAME% everywhere;
// $NAME and ${NAME} too where the store allows them, the POSIX file); one
// that is not set makes the value wrong, as does a path that is not
// absolute once expanded.
class PolicyReader
{
public:
    static Policies
    read(const QList<PolicySource::Store> &stores,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // The text with its variables expanded; false, with the first unset
    // variable's name in *unset, when one is not set.
    static bool expand(const QString &text, bool dollarForms,
                       const QProcessEnvironment &environment, QString *expanded, QString *unset);
};
