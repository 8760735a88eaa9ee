#pragma once
// The captures of one link, as both front ends take them: the link opened from its
// description (and again when it closed), the instrument's identity asked once (when a
// name pattern, a PNG file or the choice of its kind needs it), the screen asked as the
// instrument's kind says (kinds.h), and the captures counted for {n}. What the save needs
// is found out before the screen is fetched; the save itself touches no link. Each front
// end keeps only its own words and settings.

#include "core/capture/capture.h"
#include "core/instrument/identity.h"
#include "core/instrument/kinds.h"
#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::capture {

class Session {
public:
    // Touches no link. The client and the session are used by one thread at a time. A new
    // link, perhaps to another instrument, is a new session: its identity and kind are asked
    // again and {n} starts from 1. kinds: the table in effect (kindsInEffect).
    Session(link::Scpiclient& client, link::Link link,
            std::vector<instrument::Kind> kinds = instrument::builtInKinds());

    // Opens the link on the client (link::connect): the window's 初始化. Blocks as that does.
    Status open();

    // The next capture: numbered (every call counts, also one whose link does not open),
    // the link opened first when it is closed, the identity asked when the request's
    // pattern or a PNG file needs it or the request has no query of its own and it is not
    // known yet (all "unknown" when the instrument does not give it within
    // link::waits::kIdentityWait; a query that closes the link has it opened again).
    // Without the request's own query the steps of the instrument's kind are sent (one
    // console line names the kind and them, once per link), kScreenQuery for an instrument
    // of no known kind; a step that fails fails the capture with its reason. A kind's file on
    // the instrument is deleted after the screen, also when fetching it failed (the link
    // opened again for it), not after a cancel. A screen of the request's own query that
    // comes as a PNG has the identity asked after it, for its Source text, when it is not
    // known yet. Then keepScreen. linkFailed() tells a link that could not be opened from a
    // failed capture.
    Result<Shot> next(const Request& request);
    bool linkFailed() const { return linkFailed_; }

private:
    Status reopen();
    // The *IDN? answer on this link, asked once; empty when the instrument gave none, which
    // one console line says: what then goes without it.
    const Resolved& identity(std::string_view lacking);
    // The steps of the instrument's kind, decided once.
    const instrument::ScreenSteps& kindSteps();
    link::RunResult fetch(const instrument::ScreenSteps& steps);
    void removeFile(const std::string& command);

    link::Scpiclient& client_;
    const link::Link link_;
    const std::vector<instrument::Kind> kinds_;
    std::optional<Resolved> known_; // the identity, once asked
    std::optional<instrument::ScreenSteps> steps_;
    std::uint64_t taken_ = 0;
    bool linkFailed_ = false;
};

} // namespace vorn::capture
