#include "core/capture/capture.h"

#include "core/image/bmpencode.h"
#include "core/diag.h"
#include "core/files/isotime.h"
#include "core/files/namepattern.h"
#include "core/image/pngdecode.h"
#include "core/image/pngencode.h"
#include "core/image/pngtext.h"
#include "core/files/savefile.h"
#include "core/image/screenformat.h"

#include <cstdint>
#include <cstring>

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

std::string invertColors(std::string data)
{
    if (data.size() <= kInvertKeep)
        return data;
    // 255 - b == b ^ 0xff, a word at a time.
    unsigned char* p = reinterpret_cast<unsigned char*>(data.data()) + kInvertKeep;
    std::size_t n = data.size() - kInvertKeep;
    constexpr std::uint64_t ones = ~std::uint64_t{0};
    for (; n >= sizeof ones; n -= sizeof ones, p += sizeof ones) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        w ^= ones;
        std::memcpy(p, &w, sizeof w);
    }
    for (; n > 0; --n, ++p)
        *p = static_cast<unsigned char>(~*p);
    return data;
}

namespace {

using image::ScreenFormat;

// What a reply becomes: the file's bytes and, for the clipboard, the screen as a BMP.
struct Output {
    std::string bmp;  // Shot::image
    std::string file; // unless fileIsBmp
    bool fileIsBmp = false;
    std::string_view extension;

    const std::string& bytes() const { return fileIsBmp ? bmp : file; }
    bool png() const { return extension == ".png"; }
};

// Colours become 255 - c; alpha stays.
void invertPixels(image::Pixels& px)
{
    const std::size_t step = px.alpha ? 4 : 3;
    for (std::size_t i = 0; i < px.rows.size(); i += step)
        for (std::size_t c = 0; c < 3; ++c)
            px.rows[i + c] = static_cast<std::uint8_t>(255 - px.rows[i + c]);
}

Output fromBmp(std::string bmp, const Request& request)
{
    Output out{request.invert ? invertColors(std::move(bmp)) : std::move(bmp), {}, true, ".bmp"};
    if (request.format != ImageFormat::Png)
        return out;
    const auto pixels = image::readBmp(out.bmp);
    Result<std::string> png =
        pixels ? image::encodePng(pixels.value) : failed<std::string>(pixels.why, {}, pixels.detail);
    if (!png) {
        diag::notice("cannot make a PNG of the screen (" + png.detail + "): saved as BMP");
        return out;
    }
    out.file = std::move(png.value);
    out.fileIsBmp = false;
    out.extension = ".png";
    return out;
}

Output fromPng(std::string png, const Request& request)
{
    Output out{{}, std::move(png), false, ".png"};
    if (!request.invert && !request.clipboard)
        return out;
    Result<image::Pixels> pixels = image::readPng(out.file);
    if (!pixels) {
        diag::notice("cannot read the PNG screen (" + pixels.detail + "): saved as it came"
                     + (request.invert ? ", not inverted" : ""));
        if (request.clipboard)
            diag::notice("cannot copy the screen to the clipboard: its PNG cannot be read");
        return out;
    }
    if (request.invert) {
        invertPixels(pixels.value);
        if (Result<std::string> inverted = image::encodePng(pixels.value)) {
            out.file = std::move(inverted.value);
        } else {
            diag::notice("cannot make a PNG of the inverted screen (" + inverted.detail + "): saved as it came");
            invertPixels(pixels.value); // the clipboard gets what the file holds
        }
    }
    if (request.clipboard)
        out.bmp = image::encodeBmp(pixels.value);
    return out;
}

// A JPEG, or anything else: only ever saved as it came.
Output asItCame(std::string data, ScreenFormat format, const Request& request)
{
    const std::string kind = format == ScreenFormat::Jpeg ? "a JPEG screen" : "a screen of unknown format";
    if (format == ScreenFormat::Unknown)
        diag::notice("the screen is not a BMP, PNG or JPEG image: saved as it came, as .bin");
    if (request.invert)
        diag::notice("cannot invert " + kind + ": saved as it came");
    if (request.clipboard)
        diag::notice("cannot copy " + kind + " to the clipboard");
    return {{}, std::move(data), false, image::extensionOf(format)};
}

// Source (who took it), Creation Time (when) and Software (with what).
void addTexts(std::string& png, const Request& request, const std::tm& now)
{
    std::vector<image::PngText> texts;
    if (const std::string idn = request.identify ? request.identify() : std::string(); !idn.empty())
        texts.push_back({"Source", idn});
    texts.push_back({"Creation Time", files::isoTime(now)});
    if (!request.software.empty())
        texts.push_back({"Software", request.software});
    if (Result<std::string> labelled = image::withText(png, texts))
        png = std::move(labelled.value);
    else
        diag::notice("cannot put the capture's texts into the PNG (" + labelled.detail + "): saved as it came");
}

} // namespace

Result<Shot> takeScreenshot(link::Scpiclient& client, const Request& request)
{
    link::RunResult fetched = fetch(client, request.query);
    if (!fetched)
        return {fetched.why, {}, std::move(fetched.detail)};
    if (client.cancelled()) // the screen came, but whoever asked for it has gone
        return {Failure::Cancelled};
    const ScreenFormat format = image::screenFormatOf(fetched.value);
    Output out = format == ScreenFormat::Bmp   ? fromBmp(std::move(fetched.value), request)
                 : format == ScreenFormat::Png ? fromPng(std::move(fetched.value), request)
                                               : asItCame(std::move(fetched.value), format, request);
    const std::tm now = request.clock();
    if (out.png()) {
        addTexts(out.file, request, now);
        if (client.cancelled()) // while the identity was asked
            return {Failure::Cancelled};
    }
    auto name = files::screenshotName(
        request.customName.has_value(),
        files::expandPattern(request.customName.value_or(""), {request.identity, now, request.number}), now,
        out.extension);
    name.replaces = name.replaces && !request.keepEarlier;
    files::Saved saved = files::saveScreenshot(request.folder, name, out.bytes());
    return {saved.why, Shot{std::move(saved.value), std::move(out.bmp)}};
}

bool savingFailed(Failure why) { return why == Failure::NotWritable || why == Failure::WriteFailed; }

} // namespace vorn::capture
