#pragma once
// Ctrl+C on the command line: instead of ending the program at once, an interrupt gives up
// the link work under way, so that the program can say so and leaves no file behind. One
// implementation file per platform (interrupt_posix.cpp, interrupt_win.cpp).

#include "core/cancel.h"

namespace vorn::cli {

// While it lives, SIGINT and SIGTERM (on Windows CTRL_C_EVENT and CTRL_BREAK_EVENT) raise
// the job's cancel flag, which must outlive it. An interrupt the program was started to ignore
// (a background job of a shell) stays ignored. At most one at a time.
class CancelOnInterrupt {
public:
    explicit CancelOnInterrupt(CancelFlag& cancel);
    ~CancelOnInterrupt();
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;
};

} // namespace vorn::cli
