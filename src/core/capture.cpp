/*
 * Turns one screen reply into a saved file: the bytes are fetched, inverted if asked, encoded as
 * PNG if asked, then named and written. A failed fetch or a cancel seen after it ends the work
 * before anything is named, while a failed PNG conversion only sends the BMP to disk instead.
 */
#include "core/capture.h"

#include "core/diag.h"
#include "core/instrument.h"
#include "core/namepattern.h"
#include "core/pngencode.h"
#include "core/savefile.h"

#include <cstdint>
#include <cstring>

namespace vorn::capture {

RunResult fetch(Scpiclient& client)
{
    RunResult r = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::RAW_BIN, instrument::kScreenQuery);
    if (r.ok() && r.value.empty()) {
        diag::say("empty screen data");
        return failed<std::string>(Failure::EmptyReply);
    }
    return r;
}

std::string invertColors(std::string data)
{
    // Also keeps the unsigned subtraction below from wrapping round.
    if (data.size() <= kInvertKeep)
        return data;
    // 255 - b == b ^ 0xff, a word at a time.
    unsigned char* p = reinterpret_cast<unsigned char*>(data.data()) + kInvertKeep;
    std::size_t n = data.size() - kInvertKeep;
    constexpr std::uint64_t ones = ~std::uint64_t{0};
    // With 100 bytes of data n starts at 35: four words take 32 and the byte loop below inverts
    // the last 3.
    for (; n >= sizeof ones; n -= sizeof ones, p += sizeof ones) {
        std::uint64_t w;
        // Copied rather than read through a cast pointer, since p need not be aligned for a 64-bit
        // word.
        std::memcpy(&w, p, sizeof w);
        w ^= ones;
        std::memcpy(p, &w, sizeof w);
    }
    for (; n > 0; --n, ++p)
        *p = static_cast<unsigned char>(~*p);
    return data;
}

namespace {

Result<std::string> pngOf(std::string_view bmp)
{
    const auto pixels = image::readBmp(bmp);
    return pixels ? image::encodePng(pixels.value) : failed<std::string>(pixels.why, {}, pixels.detail);
}

} // namespace

Result<Shot> takeScreenshot(Scpiclient& client, const Request& request)
{
    RunResult fetched = fetch(client);
    if (!fetched)
        return {fetched.why, {}, std::move(fetched.detail)};
    if (client.cancelled()) // the screen came, but whoever asked for it has gone
        return {Failure::Cancelled};
    // Inverted before the PNG is made, so both formats show the same colours.
    Shot shot{{}, request.invert ? invertColors(std::move(fetched.value)) : std::move(fetched.value)};
    // Stays empty unless the encoding succeeds, and so picks both the extension and the bytes
    // written.
    std::optional<std::string> png;
    if (request.format == ImageFormat::Png) {
        if (Result<std::string> made = pngOf(shot.image))
            png = std::move(made.value);
        else
            diag::notice("cannot make a PNG of the screen (" + made.detail + "): saved as BMP");
    }
    const std::tm now = request.clock();
    auto name = files::screenshotName(
        request.customName.has_value(),
        files::expandPattern(request.customName.value_or(""), {request.identity, now, request.number}), now,
        png ? ".png" : ".bmp");
    // A series can only take the right to replace away, never grant it.
    name.replaces = name.replaces && !request.keepEarlier;
    files::Saved saved = files::saveScreenshot(request.folder, name, png ? *png : shot.image);
    shot.file = std::move(saved.value);
    // The Shot goes back even when the save failed, so the image is not lost.
    return {saved.why, std::move(shot)};
}

bool savingFailed(Failure why) { return why == Failure::NotWritable || why == Failure::WriteFailed; }

} // namespace vorn::capture
