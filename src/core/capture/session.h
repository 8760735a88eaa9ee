#pragma once
// The captures of one link, as both front ends take them: the link opened again from its
// description when it is closed, the instrument's identity asked once when a name pattern
// or a PNG file needs it, and the captures counted for {n}. Each front end keeps only its
// own words and settings.

#include "core/capture/capture.h"
#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/result.h"

#include <cstdint>
#include <optional>

namespace vorn::capture {

class Session {
public:
    // The link is opened (again) on the client from its description (link::connect). The
    // client and the session are used by one thread at a time. A new link, perhaps to
    // another instrument, is a new session: its identity is asked again and {n} starts from 1.
    Session(link::Scpiclient& client, link::Link link);

    // The next capture: numbered (every call counts, also one whose link does not open),
    // the link opened first when it is closed, the identity asked when the request's
    // pattern needs it and it is not known yet (all "unknown" when the instrument does
    // not give it; a query that closes the link has it opened again), then
    // takeScreenshot, which asks it after the screen when the file is a PNG and it is not
    // known yet (the link is then opened again at the next capture). linkFailed() tells a
    // link that could not be opened from a failed capture.
    Result<Shot> next(Request request);
    bool linkFailed() const { return linkFailed_; }

private:
    Status ready(const Request& request);
    // The *IDN? answer on this link, asked once; empty when the instrument gave none, which
    // one console line says: what then goes without it.
    const std::string& identityAnswer(std::string_view lacking);

    link::Scpiclient& client_;
    const link::Link link_;
    std::optional<std::string> answer_;
    std::uint64_t taken_ = 0;
    bool linkFailed_ = false;
};

} // namespace vorn::capture
