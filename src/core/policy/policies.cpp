/*
 * Keeps one process-wide set of policies, at its defaults until setInForce() copies another over
 * it; no lock guards it.
 */
#include "core/policy/policies.h"

namespace {
Policies g_policiesInForce;
}

QString Policies::originOf(const QString &name) const
{
    for (const Value &value : values) {
        if (value.problem == Value::Problem::None && value.name == name)
            return value.origin;
    }
    return QString();
}

const Policies &Policies::inForce()
{
    return g_policiesInForce;
}

void Policies::setInForce(const Policies &policies)
{
    g_policiesInForce = policies;
}
