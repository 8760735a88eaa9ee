/*
 * Rethrows the exception being handled so that its type picks the handler, then writes one
 * diagnostic line built from the context.
 */
#include "gui/reporterrors.h"

#include "core/diag.h"

#include <exception>
#include <string>

namespace vorn::gui::detail {

void reportCurrentException(std::string_view context)
{
    try {
        throw;
    } catch (const std::exception& e) {
        diag::line(std::string(context) + ": " + e.what());
    } catch (...) {
        diag::line(context);
    }
}

} // namespace vorn::gui::detail
