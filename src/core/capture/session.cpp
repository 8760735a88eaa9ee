/*
 * Keeps what outlasts a single capture: the running number, the identity answer and whether the
 * link last failed to open. Each capture readies the link first, then hands takeScreenshot a
 * callback that shares the stored answer.
 */
#include "core/capture/session.h"

#include "core/diag.h"
#include "core/files/namepattern.h"
#include "core/link/identity.h"

#include <utility>

namespace vorn::capture {

Session::Session(link::Scpiclient& client, link::Link link) : client_(client), link_(std::move(link)) {}

const std::string& Session::identityAnswer(std::string_view lacking)
{
    // An empty answer is stored too, so a silent instrument is asked and reported only once.
    if (!answer_) {
        answer_ = link::instrument::askIdentityAnswer(client_).value;
        if (answer_->empty())
            diag::notice("the instrument gave no identity:", lacking);
    }
    return *answer_;
}

Status Session::ready(const Request& request)
{
    if (client_.isclosed())
        if (Status opened = link::connect(client_, link_); !opened)
            return opened;
    if (answer_ || !request.customName || !files::needsIdentity(*request.customName))
        return {};
    identityAnswer("maker, model and serial are " + std::string(link::instrument::kUnknownField));
    // After a cancel the link stays closed rather than being opened for abandoned work.
    if (client_.isclosed() && !client_.cancelled())
        return link::connect(client_, link_);
    return {};
}

Result<Shot> Session::next(Request request)
{
    // Counted before the link is tried: if capture 3 cannot open it, the next is still 4.
    request.number = ++taken_;
    const Status ready = this->ready(request);
    linkFailed_ = !ready;
    if (!ready)
        return {ready.why, {}, ready.detail};
    // Replaces any callback the caller had set.
    request.identify = [this] { return identityAnswer("the PNG does not name it"); };
    return takeScreenshot(client_, request);
}

} // namespace vorn::capture
