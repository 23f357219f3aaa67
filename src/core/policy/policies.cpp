#include "core/policy/policies.h"

namespace {
Policies g_policiesInForce;
}

const Policies &Policies::inForce()
{
    return g_policiesInForce;
}

void Policies::setInForce(const Policies &policies)
{
    g_policiesInForce = policies;
}
