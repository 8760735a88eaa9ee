#include "core/capture/capture.h"

#include "core/diag.h"
#include "core/files/isotime.h"
#include "core/files/namepattern.h"
#include "core/files/savefile.h"
#include "core/image/convert.h"
#include "core/image/pngtext.h"
#include "core/instrument/identity.h"

#include <optional>
#include <utility>
#include <vector>

namespace vorn::capture {

link::RunResult fetch(link::Scpiclient& client, std::string_view query)
{
    link::RunResult r = client.run(link::CMD_TYPE::STR_ARGS, link::RET_TYPE::RAW_BIN, query);
    if (r.ok() && r.value.empty()) {
        diag::say("empty screen data");
        return failed<std::string>(Failure::EmptyReply);
    }
    return r;
}

namespace {

// Source (who took it), Creation Time (when) and Software (with what).
std::string addTexts(const std::string& png, const Request& request, const std::tm& now)
{
    std::vector<image::PngText> texts;
    if (const std::string idn = request.identify ? request.identify() : std::string(); !idn.empty())
        texts.push_back({"Source", idn});
    texts.push_back({"Creation Time", files::isoTime(now)});
    if (!request.software.empty())
        texts.push_back({"Software", request.software});
    Result<std::string> labelled = image::withText(png, texts);
    if (labelled)
        return std::move(labelled.value);
    diag::notice("cannot put the capture's texts into the PNG (" + labelled.detail + "): saved as it came");
    return png;
}

} // namespace

Result<Shot> takeScreenshot(link::Scpiclient& client, const Request& request)
{
    return keepScreen(client, request, fetch(client, request.query.value_or(std::string(instrument::kScreenQuery))));
}

Result<Shot> keepScreen(link::Scpiclient& client, const Request& request, link::RunResult fetched)
{
    if (!fetched)
        return {fetched.why, {}, std::move(fetched.detail)};
    if (client.cancelled()) // the screen came, but whoever asked for it has gone
        return {Failure::Cancelled};
    image::Converted screen = image::convertScreen(
        std::move(fetched.value), {request.invert, request.format == ImageFormat::Png, request.clipboard});
    for (const std::string& line : screen.notices)
        diag::notice(line);
    const std::tm now = request.clock();
    // A PNG file carries its texts; any other is saved as converted.
    const bool png = screen.extension == ".png";
    const std::string labelled = png ? addTexts(screen.file(), request, now) : std::string();
    const std::string pattern = request.customName.value_or("");
    std::optional<instrument::Identity> identity;
    if (request.identify && files::needsIdentity(pattern))
        if (const std::string idn = request.identify(); !idn.empty())
            identity = instrument::parseIdentity(idn);
    if (client.cancelled()) // while the identity was asked
        return {Failure::Cancelled};
    auto name =
        files::screenshotName(request.customName.has_value(),
                              files::expandPattern(pattern, {identity, now, request.number}), now, screen.extension);
    name.replaces = name.replaces && !request.keepEarlier;
    files::Saved saved = files::saveScreenshot(request.folder, name, png ? labelled : screen.file());
    return {saved.why, Shot{std::move(saved.value), std::move(screen.bmp)}};
}

bool savingFailed(Failure why) { return why == Failure::NotWritable || why == Failure::WriteFailed; }

} // namespace vorn::capture
