/*
 * Asks isatty about standard error; a closed descriptor counts as no terminal.
 */
#include "cli/terminal.h"

#include <unistd.h>

namespace vorn::cli {

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace vorn::cli
