/*
 * Takes numbered screenshots one after another over one client, opening the link when it is closed
 * and asking for the instrument's identity only when a custom file name needs it.
 */
#include "core/session.h"

#include "core/instrument.h"
#include "core/namepattern.h"

#include <utility>

namespace vorn::capture {

Session::Session(Scpiclient& client, std::function<Status()> open)
    : client_(client),
      open_(std::move(open))
{
}

void Session::restart()
{
    identity_.reset();
    taken_ = 0;
}

Status Session::ready(const Request& request)
{
    if (client_.isclosed())
        if (Status opened = open_(); !opened)
            return opened;
    if (identity_ || !request.customName || !files::needsIdentity(*request.customName))
        return {};
    identity_ = instrument::askIdentity(client_).value;
    // The question may have cost the link, which the screenshot needs, so it is opened again
    // unless the user cancelled.
    if (client_.isclosed() && !client_.cancelled())
        return open_();
    return {};
}

Result<Shot> Session::next(Request request)
{
    // Counted before the link is tried, so a failed attempt uses up a number too.
    request.number = ++taken_;
    const Status ready = this->ready(request);
    linkFailed_ = !ready;
    if (!ready)
        return {ready.why, {}, ready.detail};
    request.identity = identity_;
    return takeScreenshot(client_, request);
}

} // namespace vorn::capture
