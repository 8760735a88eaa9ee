#include "core/capture/capture.h"

#include "core/diag.h"
#include "core/failure_text.h"
#include "core/files/isotime.h"
#include "core/files/namepattern.h"
#include "core/files/savefile.h"
#include "core/files/utf8path.h"
#include "core/image/convert.h"
#include "core/image/pngtext.h"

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
std::string addTexts(const std::string& png, const Request& request, const std::string& answer, const std::tm& now)
{
    std::vector<image::PngText> texts;
    if (!answer.empty())
        texts.push_back({"Source", answer});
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

Result<Shot> takeScreenshot(link::Scpiclient& client, const Request& request, const Resolved& resolved)
{
    return keepScreen(request, resolved, fetch(client, request.query.value_or(std::string(instrument::kScreenQuery))),
                      client.watching());
}

Result<Shot> keepScreen(const Request& request, const Resolved& resolved, link::RunResult fetched,
                        const CancelFlag* cancel)
{
    if (!fetched)
        return {fetched.why, {}, std::move(fetched.detail)};
    if (cancel && cancel->requested()) // the screen came, but whoever asked for it has gone
        return {Failure::Cancelled};
    image::Converted screen = image::convertScreen(
        std::move(fetched.value), {request.invert, request.format == ImageFormat::Png, request.clipboard});
    for (const std::string& line : screen.notices)
        diag::notice(line);
    const std::tm now = request.clock();
    // A PNG file carries its texts; any other is saved as converted.
    const bool png = screen.extension == ".png";
    const std::string labelled = png ? addTexts(screen.file(), request, resolved.answer, now) : std::string();
    auto name = files::screenshotName(
        request.customName.has_value(),
        files::expandPattern(request.customName.value_or(""), {resolved.identity, now, resolved.number}), now,
        screen.extension);
    name.replaces = name.replaces && !request.keepEarlier;
    files::Saved saved = files::saveScreenshot(request.folder, name, png ? labelled : screen.file());
    return {saved.why, Shot{std::move(saved.value), std::move(screen.bmp)}};
}

// EmptyReply and Cancelled give false: takeScreenshot returns no image with them.
bool savingFailed(Failure why) { return why == Failure::NotWritable || why == Failure::WriteFailed; }

std::string failureText(const Result<Shot>& shot, const std::string& linkName, const std::filesystem::path& folder)
{
    return savingFailed(shot.why) ? describeFailure(shot.why, files::utf8FromPath(folder))
                                  : describeFailure(shot.why, linkName, shot.detail);
}

} // namespace vorn::capture
