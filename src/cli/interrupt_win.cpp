#include "cli/interrupt.h"

#include <windows.h>

#include <atomic>

namespace vorn::cli {
namespace {

std::atomic<CancelFlag*> interrupted{nullptr};

// Runs on a thread the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console or logging off still ends the program
    CancelFlag* cancel = interrupted.load();
    if (!cancel)
        return FALSE;
    cancel->request();
    return TRUE;
}

} // namespace

// Ctrl+C that the program was started with disabled (a new process group) stays so: the
// system calls no handler for it.
CancelOnInterrupt::CancelOnInterrupt(CancelFlag& cancel)
{
    interrupted.store(&cancel);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

CancelOnInterrupt::~CancelOnInterrupt()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    interrupted.store(nullptr);
}

} // namespace vorn::cli
