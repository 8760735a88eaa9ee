// The two ways the POSIX save moves its temporary file under a name it must not replace:
// renameat2's atomic no-replace, and the exclusive create and rename that file systems
// without it get. Both run here, whichever one this file system would pick.
#include "core/files/savefile_os.h"
#include "support/readfile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace os = vorn::files::os;
using vorn::test::slurp;

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

const struct {
    const char* name;
    vorn::Status (*move)(const fs::path& from, const fs::path& to);
} kStrategies[] = {
    {"renameat2", [](const fs::path& from, const fs::path& to) { return os::move(from, to, false); }},
    {"exclusive create, then rename", os::moveByReserving},
};

TEST(SaveMoveWithoutReplacing, TakesAFreeName)
{
    for (const auto& s : kStrategies) {
        const vorn::test::TempDir dir;
        put(dir.path() / "from", "new");
        EXPECT_EQ(s.move(dir.path() / "from", dir.path() / "to"), vorn::Status()) << s.name;
        EXPECT_EQ(slurp(dir.path() / "to"), "new") << s.name;
        EXPECT_FALSE(fs::exists(dir.path() / "from")) << s.name;
    }
}

TEST(SaveMoveWithoutReplacing, NeverReplacesAFile)
{
    for (const auto& s : kStrategies) {
        const vorn::test::TempDir dir;
        put(dir.path() / "from", "new");
        put(dir.path() / "to", "earlier");
        EXPECT_EQ(s.move(dir.path() / "from", dir.path() / "to"), vorn::Status(vorn::Failure::NameTaken)) << s.name;
        EXPECT_EQ(slurp(dir.path() / "to"), "earlier") << s.name;
        EXPECT_EQ(slurp(dir.path() / "from"), "new") << s.name << ": the temporary file stays for the next name";
    }
}

} // namespace
