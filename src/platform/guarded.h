#pragma once
// What a program's parts may throw (memory that ran out, a name no system call takes) ends
// the program with one line on standard error and status 1, never with an abort.

#include "platform/console.h"

#include <exception>
#include <string>

namespace vorn::platform {

// run(argc, argv) as main's whole body; program names the line.
template <typename Run>
int guarded(const char* program, Run run, int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        writeText(stderr, std::string(program) + ": " + e.what() + "\n");
    } catch (...) {
        writeText(stderr, std::string(program) + ": an unexpected error\n");
    }
    return 1;
}

} // namespace vorn::platform
