#pragma once
// The captures of one link, as both front ends take them: the link opened again from its
// description when it is closed, the instrument's identity asked once (when a name
// pattern, a PNG file or the choice of its kind needs it), the screen asked as the
// instrument's kind says (kinds.h), and the captures counted for {n}. Each front end keeps
// only its own words and settings.

#include "core/capture/capture.h"
#include "core/instrument/kinds.h"
#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::capture {

class Session {
public:
    // The link is opened (again) on the client from its description (link::connect). The
    // client and the session are used by one thread at a time. A new link, perhaps to
    // another instrument, is a new session: its identity and kind are asked again and {n}
    // starts from 1. kinds: the table in effect (kindsInEffect).
    Session(link::Scpiclient& client, link::Link link, std::vector<instrument::Kind> kinds = instrument::builtInKinds());

    // The next capture: numbered (every call counts, also one whose link does not open),
    // the link opened first when it is closed, the identity asked when the request's
    // pattern needs it or the request has no query of its own and it is not known yet
    // (all "unknown" when the instrument does not give it within link::waits::kIdentityWait;
    // a query that closes the link has it opened again). Without the request's own query
    // the steps of the instrument's kind are sent (one console line names the kind and
    // them, once per link), kScreenQuery for an instrument of no known kind. A kind's file
    // on the instrument is deleted after the screen, also when fetching it failed (the link
    // opened again for it), not after a cancel. Then keepScreen, which asks the identity
    // after the screen when the file is a PNG and it is not known yet (the link is then
    // opened again at the next capture). linkFailed() tells a link that could not be
    // opened from a failed capture.
    Result<Shot> next(Request request);
    bool linkFailed() const { return linkFailed_; }

private:
    Status ready(const Request& request);
    Status reopen();
    // The *IDN? answer on this link, asked once; empty when the instrument gave none, which
    // one console line says: what then goes without it.
    const std::string& identityAnswer(std::string_view lacking);
    // The steps of the instrument's kind, decided once.
    const instrument::ScreenSteps& kindSteps();
    link::RunResult fetch(const instrument::ScreenSteps& steps);
    void removeFile(const std::string& command);

    link::Scpiclient& client_;
    const link::Link link_;
    const std::vector<instrument::Kind> kinds_;
    std::optional<std::string> answer_;
    std::optional<instrument::ScreenSteps> steps_;
    std::uint64_t taken_ = 0;
    bool linkFailed_ = false;
};

} // namespace vorn::capture
