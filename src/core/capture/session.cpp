#include "core/capture/session.h"

#include "core/diag.h"
#include "core/failure_text.h"
#include "core/files/namepattern.h"
#include "core/image/screenformat.h"
#include "core/instrument/identity.h"
#include "core/link/identify.h"
#include "core/link/waits.h"

#include <utility>

namespace vorn::capture {
namespace {

// "A; B; C, then D": what a kind sends, for its console line.
std::string stepsText(const instrument::ScreenSteps& steps)
{
    std::string text;
    const auto add = [&](const std::string& command) {
        if (!command.empty())
            text += (text.empty() ? "" : "; ") + command;
    };
    for (const std::string& command : steps.setup)
        add(command);
    add(steps.wait);
    add(steps.query);
    if (!steps.remove.empty())
        text += ", then " + steps.remove;
    return text;
}

} // namespace

Session::Session(link::Scpiclient& client, link::Link link, std::vector<instrument::Kind> kinds)
    : client_(client),
      link_(std::move(link)),
      kinds_(std::move(kinds))
{
}

Status Session::open()
{
    const Status opened = link::connect(client_, link_);
    linkFailed_ = !opened;
    return opened;
}

const Resolved& Session::identity(std::string_view lacking)
{
    if (!known_) {
        client_.limitReplyWait(link::waits::kIdentityWait);
        std::string answer = link::askIdentityAnswer(client_).value;
        client_.limitReplyWait(std::nullopt);
        if (answer.empty() && !client_.cancelled())
            diag::notice("the instrument gave no identity:", lacking);
        const instrument::Identity fields = answer.empty() ? instrument::Identity{} : instrument::parseIdentity(answer);
        known_ = Resolved{0, std::move(answer), fields};
    }
    return *known_;
}

Status Session::reopen()
{
    if (client_.isclosed() && !client_.cancelled())
        return link::connect(client_, link_);
    return {};
}

const instrument::ScreenSteps& Session::kindSteps()
{
    if (!steps_) {
        // A table of the caller's own may lack the row that takes any instrument.
        const instrument::ScreenSteps anyOther{.query = std::string(instrument::kScreenQuery)};
        const instrument::Kind* other = instrument::kindOf(kinds_, instrument::Identity{});
        const Resolved& known =
            identity("the screen is asked with " + (other ? instrument::stepsOf(*other) : anyOther).query);
        const instrument::Kind* kind = instrument::kindOf(kinds_, known.identity);
        steps_ = kind ? instrument::stepsOf(*kind) : anyOther;
        if (kind && !instrument::takesAny(*kind))
            diag::notice("the instrument is of the kind \"" + kind->name + "\" (" + kind->origin +
                         "): the screen is asked with " + stepsText(*steps_));
    }
    return *steps_;
}

link::RunResult Session::fetch(const instrument::ScreenSteps& steps)
{
    for (const std::string& command : steps.setup)
        if (link::RunResult sent = client_.run(link::CMD_TYPE::STR_ARGS, link::RET_TYPE::NO_RET, command); !sent)
            return sent;
    if (!steps.wait.empty())
        if (link::RunResult done = client_.run(link::CMD_TYPE::STR_ARGS, link::RET_TYPE::STRING, steps.wait); !done)
            return {done.why, {}, std::move(done.detail)};
    return capture::fetch(client_, steps.query);
}

void Session::removeFile(const std::string& command)
{
    Status status = reopen();
    if (status && !client_.cancelled())
        status = client_.run(link::CMD_TYPE::STR_ARGS, link::RET_TYPE::NO_RET, command).why;
    if (!status && status.why != Failure::Cancelled)
        diag::notice("the screen's file on the instrument may be left (" + command +
                     "): " + describeFailure(status.why, link::linkText(link_), status.detail));
}

Result<Shot> Session::next(const Request& request)
{
    const std::uint64_t number = ++taken_;
    Status ready = client_.isclosed() ? link::connect(client_, link_) : Status{};
    const bool named = request.customName && files::needsIdentity(*request.customName);
    if (ready && !known_ && (named || (request.format == ImageFormat::Png && request.query))) {
        identity(named ? "maker, model and serial are " + std::string(instrument::kUnknownField)
                       : std::string("the PNG does not name it"));
        ready = client_.cancelled() ? Status(Failure::Cancelled) : reopen(); // the question may have closed it
    }
    instrument::ScreenSteps steps{.query = request.query.value_or(std::string())};
    if (ready && !request.query) {
        steps = kindSteps();
        ready = client_.cancelled() ? Status(Failure::Cancelled) : reopen();
    }
    linkFailed_ = !ready;
    if (!ready)
        return {ready.why, {}, ready.detail};
    link::RunResult fetched = fetch(steps);
    if (!steps.remove.empty() && !client_.cancelled())
        removeFile(steps.remove);
    if (fetched && !known_ && image::screenFormatOf(fetched.value) == image::ScreenFormat::Png) {
        identity("the PNG does not name it");
        reopen(); // for the next capture: this one's screen has come
    }
    Resolved resolved = known_.value_or(Resolved{});
    resolved.number = number;
    return keepScreen(request, resolved, std::move(fetched), client_.watching());
}

} // namespace vorn::capture
