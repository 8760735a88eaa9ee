#include "core/files/savefile.h"

#include "core/diag.h"
#include "core/files/savefile_os.h"
#include "core/files/utf8path.h"

#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace vorn::files {
namespace {

namespace fs = std::filesystem;

// More same-second captures than anyone takes; past it something is wrong with the folder.
constexpr int kMaxNumberedNames = 10000;
constexpr int kTempAttempts = 16;

fs::path numbered(const fs::path& target, int n)
{
    if (n == 1)
        return target;
    fs::path name = target.stem();
    name += "-" + std::to_string(n);
    name += target.extension();
    return target.parent_path() / name;
}

// A name of our own beside the target: hidden on Linux, never ending in the target's
// extension, so a left-over after a crash is not taken for a screenshot.
fs::path tempNameFor(const fs::path& target)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%016llx.part", static_cast<unsigned long long>(random()));
    fs::path name(".");
    name += target.filename();
    name += tag;
    return target.parent_path() / name;
}

// Only the folder's refusal is told apart; a name still taken is a failure to write.
Failure saveFailure(Failure why) { return why == Failure::NotWritable ? why : Failure::WriteFailed; }

} // namespace

Saved saveFile(const fs::path& target, std::string_view data, bool replace)
{
    fs::path temp;
    Status wrote = Failure::NameTaken;
    for (int i = 0; i < kTempAttempts && wrote.why == Failure::NameTaken; ++i) {
        temp = tempNameFor(target);
        wrote = os::writeNew(temp, data);
    }
    if (!wrote)
        return saveFailure(wrote.why);

    Failure why = Failure::WriteFailed;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const fs::path name = replace ? target : numbered(target, n);
        const Status moved = os::move(temp, name, replace);
        if (moved.why == Failure::NameTaken)
            continue;
        if (moved)
            return name;
        why = saveFailure(moved.why);
        break;
    }
    std::error_code ignored;
    fs::remove(temp, ignored);
    return why;
}

Saved saveScreenshot(const fs::path& dir, const FileName& name, std::string_view data)
{
    Saved saved = saveFile(dir / pathFromUtf8(name.name), data, name.replaces);
    if (!saved)
        diag::say(saved.why == Failure::NotWritable ? "文件不可写" : "写文件异常");
    return saved;
}

} // namespace vorn::files
