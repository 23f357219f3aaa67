/*
 * Reads the last system error code and holds one process-wide hook, set by setRefusal(), which
 * refusal() asks for a made-up failure.
 */
#include "core/system/systemerror.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#endif

namespace {

struct RefusalHook
{
    SystemSteps::Refusal refusal;
    SystemError::Domain domain = SystemError::kNative;
};

RefusalHook &refusalHook()
{
    static RefusalHook hook;
    return hook;
}

} // namespace

int SystemError::lastCode()
{
#ifdef Q_OS_WIN
    return int(::GetLastError());
#else
    return errno;
#endif
}

void SystemSteps::setRefusal(Refusal refusal, SystemError::Domain domain)
{
    // An empty function switches the hook off again.
    refusalHook() = {std::move(refusal), domain};
}

SystemError SystemSteps::refusal(SystemError::Step step, const QString &path)
{
    const RefusalHook &hook = refusalHook();
    if (!hook.refusal)
        return {};
    // A hook's 0 still fills in the step, but isSet() goes by the code and stays false.
    return {step, hook.refusal(step, path), hook.domain};
}
