#pragma once

#include <QString>

#include <functional>

// A refusal from the system at one step of a click, with the system's own
// code: the Win32 error code on Windows, errno elsewhere. The code is taken
// right after the call that failed, before anything else can overwrite it,
// and travels with the click's result to the error box's diagnosis.
struct SystemError
{
    // Whose codes: both are understood everywhere, so that the diagnosis of
    // either can be checked on any machine.
    enum class Domain { Posix, Windows };
#ifdef Q_OS_WIN
    static constexpr Domain kNative = Domain::Windows;
#else
    static constexpr Domain kNative = Domain::Posix;
#endif

    enum class Step {
        None,
        Folder,   // creating the extraction folder
        TempFile, // creating the temporary file of a new copy
        Write,    // writing its content, its permissions
        Replace,  // giving it the copy's name, over an old copy
        Start,    // starting the copy
    };

    Step step = Step::None;
    int code = 0; // 0: no refusal
    Domain domain = kNative;

    bool isSet() const
    {
        return code != 0;
    }

    // The calling thread's last system code, for a call that just failed.
    static int lastCode();
    static SystemError last(Step step)
    {
        return {step, lastCode(), kNative};
    }
};

// The steps of a click ask here before each system call whether it is to be
// refused. Without a refusal set (the program's own case) every step goes to
// the system; a test sets one to make a step fail with a code of its choice,
// which then takes the road a refusal of the system takes. Set it before the
// work starts and clear it after: it is read from the work's own thread.
namespace SystemSteps {

// Returns the code to refuse the step with, 0 to let it go to the system.
using Refusal = std::function<int(SystemError::Step step, const QString &path)>;

void setRefusal(Refusal refusal, SystemError::Domain domain = SystemError::kNative);

// The refusal set for the step (its code 0 when none).
SystemError refusal(SystemError::Step step, const QString &path);

} // namespace SystemSteps
