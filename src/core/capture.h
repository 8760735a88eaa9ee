#pragma once
// A capture, shared by the window and the command-line client: fetch the screen over an
// open link, invert its colours when asked, name the file and save it. Callers only turn
// the outcome into their own words.

#include "core/connection.h"
#include "core/filename.h"
#include "core/identity.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn::capture {

// Bytes at the front of the image that inversion leaves as they are.
inline constexpr std::size_t kInvertKeep = 65;

// Sends the screen query and reads the block. Blocks until the reply is complete or the
// link fails. A reply of zero bytes is a failure (EmptyReply): there is nothing to save.
RunResult fetch(Scpiclient& client);

// Every byte from offset 65 on becomes 255 - b; shorter input comes back unchanged.
std::string invertColors(std::string data);

enum class ImageFormat { Bmp, Png };

struct Request {
    bool invert = false;
    // The user's own name without its extension, a name pattern (files::expandPattern) filled in
    // at the time of the stamp (it replaces its file); nullopt, empty or not usable once
    // filled in (files::screenshotName): the time-stamped name.
    std::optional<std::string> customName;
    std::filesystem::path folder;                     // absolute
    std::function<std::tm()> clock = files::localNow; // the local time of the stamp, read once
    std::optional<instrument::Identity> identity{};   // for the pattern's instrument fields
    std::uint64_t number = 1;                         // {n}: the capture's place in a series
    // A series: a custom name takes the first free of "name", "name-2", ... as the
    // time-stamped one does, so that no capture replaces an earlier one.
    bool keepEarlier = false;
    // Png: the file is a PNG of the same pixels, named ".png"; a screen that cannot be
    // made one is saved as the BMP (".bmp") after one console line.
    ImageFormat format = ImageFormat::Bmp;
};

struct Shot {
    std::filesystem::path file; // the file written; empty unless saved
    std::string image;          // the BMP (inverted when asked), also for Png; empty unless fetched
    friend bool operator==(const Shot&, const Shot&) = default;
};

// fetch, invert, encode when asked, name, save, with the console lines of each step in that order ("empty
// screen data", "文件不可写", "写文件异常"). Blocks as fetch does. Fails with the link's
// reason, EmptyReply, or Cancelled (also when the cancel came after the screen: nothing
// is saved then) with an empty Shot, or with the save's, NotWritable or WriteFailed
// (savingFailed; the Shot then holds the image, for the clipboard, but no file).
Result<Shot> takeScreenshot(Scpiclient& client, const Request& request);

// True for the reasons a save fails with: the screen was fetched, the file not written.
bool savingFailed(Failure why);

} // namespace vorn::capture
