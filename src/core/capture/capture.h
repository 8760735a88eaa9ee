#pragma once
// A capture, shared by the window and the command-line client: fetch the screen over an
// open link, convert it (image/convert.h), name the file and save it. Callers only turn the
// outcome into their own words.

#include "core/files/filename.h"
#include "core/instrument/identity.h"
#include "core/instrument/instrument.h"
#include "core/link/connection.h"
#include "core/result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn::capture {

// Sends the screen query and reads the block. Blocks until the reply is complete or the
// link fails. A reply of zero bytes is a failure (EmptyReply): there is nothing to save.
link::RunResult fetch(link::Scpiclient& client, std::string_view query = instrument::kScreenQuery);

enum class ImageFormat { Bmp, Png };

struct Request {
    bool invert = false;
    // The user's own name without its extension, a name pattern (files::expandPattern) filled in
    // at the time of the stamp (it replaces its file); nullopt, empty or not usable once
    // filled in (files::screenshotName): the time-stamped name.
    std::optional<std::string> customName;
    std::filesystem::path folder;                     // absolute
    std::function<std::tm()> clock = files::localNow; // the local time of the stamp, read once
    // A series: a custom name takes the first free of "name", "name-2", ... as the
    // time-stamped one does, so that no capture replaces an earlier one.
    bool keepEarlier = false;
    // For a BMP screen: Png makes the file a PNG of the same pixels, named ".png"; a screen
    // that cannot be made one is saved as the BMP (".bmp") after one console line.
    ImageFormat format = ImageFormat::Bmp;
    // The query whose reply is the screen: one line of text (instrument::usableQuery),
    // the user's own; nullopt: the instrument's kind decides (Session), kScreenQuery here.
    std::optional<std::string> query{};
    // The Shot's image is wanted, for the clipboard: a PNG screen is read into a BMP too,
    // and a screen of which none can be made is told on the console.
    bool clipboard = false;
    // The program and its version, for the PNG's Software text; empty: none.
    std::string software{};
};

// What the save of a fetched screen needs beyond the request, found out before it is handed
// over (Session): the capture's place in a series and who the instrument is.
struct Resolved {
    std::uint64_t number = 1; // {n}
    // The instrument's *IDN? answer as it came (the PNG's Source text) and its fields (the
    // pattern's); empty and all "unknown" when there is none.
    std::string answer{};
    instrument::Identity identity{};
};

struct Shot {
    std::filesystem::path file; // the file written; empty unless saved
    // The screen as a BMP (inverted when asked), for the clipboard: a BMP screen itself, also
    // when saved as PNG; one made of a PNG screen's pixels when the request wanted it; empty
    // for a screen of another kind, and unless fetched.
    std::string image;
    friend bool operator==(const Shot&, const Shot&) = default;
};

// fetch with the request's query, then keepScreen.
Result<Shot> takeScreenshot(link::Scpiclient& client, const Request& request, const Resolved& resolved = {});

// A fetched screen: image::convertScreen (its notices go to the console), then a PNG file gets its
// texts (the instrument's *IDN? answer when there is one, the time of the capture with its
// UTC offset, the program), then name, save, with the console lines of each step in that
// order ("文件不可写", "写文件异常"). Touches no link. Fails with the fetch's reason, or
// Cancelled when `cancel` (may be null) was raised (also after the screen came: nothing is
// saved then) with an empty Shot, or with the save's, NotWritable or WriteFailed
// (savingFailed; the Shot then holds the image, for the clipboard, but no file).
Result<Shot> keepScreen(const Request& request, const Resolved& resolved, link::RunResult fetched,
                        const CancelFlag* cancel = nullptr);

// True for the reasons a save fails with: the screen was fetched, the file not written.
bool savingFailed(Failure why);

// Why a capture failed, in words: of the folder for a failed save, else of the instrument
// (linkName, as the person named it).
std::string failureText(const Result<Shot>& shot, const std::string& linkName, const std::filesystem::path& folder);

} // namespace vorn::capture
