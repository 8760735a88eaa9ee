/*
 * Copies the argv strings byte for byte; argc 0 gives none.
 */
#include "platform/arguments.h"

namespace vorn::platform {

Arguments arguments(int argc, char** argv)
{
    return {std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), {}};
}

} // namespace vorn::platform
