#pragma once

#include <QString>

// What differs between systems in the user's desktop session.
class DesktopSession
{
public:
    // The folder of the user's that stays on this machine and belongs to
    // this session where the system has one: the runtime folder on Unix (a
    // home folder shared between machines must not carry one machine's
    // requests to another's launcher), the local application data on
    // Windows (its runtime location is the profile folder itself). Empty
    // when there is none.
    static QString sessionFolder();

    // Lets another process bring its window to the front. Windows lets only
    // the process the user is working with do that: the one just started by
    // the user, not the launcher running behind other windows, which would
    // otherwise only flash in the task bar. Nothing elsewhere.
    static void letOthersComeToFront();
};
