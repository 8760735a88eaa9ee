// The window program: settings in "serial.ini" and screenshots beside the program, or, when
// its folder takes no files (an installed program), in the user's folders; one capture
// window in the user's language (language.h). Its only options are --lang, --help and --version.
#include "app/language.h"
#include "core/diag.h"
#include "core/files/utf8path.h"
#include "core/instrument/kinds.h"
#include "gui/capture_widget/viewmodel.h"
#include "gui/utils/appfont.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "platform/guarded.h"
#include "tools/appfolders.h"
#include "tools/settingsstore.h"
#include "vorn/version.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: vorn-screenshot [--lang zh|en | --help | --version]\n"
    "Opens the VORN oscilloscope screenshot window: it captures the screen of an\n"
    "oscilloscope of any maker over Ethernet (a raw SCPI socket or VXI-11) or USB (USBTMC,\n"
    "or the two families' raw endpoints; on Windows also through VISA), and can search the\n"
    "network for instruments. The instrument's kind, told by its *IDN? reply, decides how\n"
    "the screen is asked for. It saves the screen as a BMP or PNG file (a JPEG as it came),\n"
    "can invert its colours and copy it to the clipboard, and opens it in the system's\n"
    "image viewer.\n"
    "\n"
    "Settings are kept in serial.ini and screenshots saved beside the program when its\n"
    "folder is writable; otherwise in the user's configuration folder and in a VORN folder\n"
    "in the user's pictures.\n"
    "\n"
    "The window shows Chinese on a system whose language is Chinese, English on any other.\n"
    "\n"
    "  --lang zh|en  show the window in Chinese (zh) or in English (en) whatever the\n"
    "                system's language\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n";

using vorn::platform::writeText;

int run(int argc, char** argv)
{
    vorn::platform::useParentConsole();
    const vorn::platform::Arguments args = vorn::platform::arguments(argc, argv);
    // Before the application object, so that both work without a display.
    if (!args.error.empty()) {
        writeText(stderr, "vorn-screenshot: " + args.error + "\n" + kUsage);
        return 2;
    }
    if (args.values.size() == 1 && args.values[0] == "--help")
        return vorn::platform::writeOutput("vorn-screenshot", kUsage) ? 0 : 1;
    if (args.values.size() == 1 && args.values[0] == "--version")
        return vorn::platform::writeOutput("vorn-screenshot", std::string("vorn-screenshot ") + vorn::kVersion + "\n")
                   ? 0
                   : 1;
    std::optional<vorn::app::Language> language;
    for (std::size_t i = 0; i < args.values.size(); ++i) {
        if (args.values[i] != "--lang") {
            writeText(stderr, "vorn-screenshot: unknown argument " + args.values[i] + "\n" + kUsage);
            return 2;
        }
        language = i + 1 < args.values.size() ? vorn::app::parseLanguage(args.values[++i]) : std::nullopt;
        if (!language) {
            writeText(stderr, "vorn-screenshot: --lang needs zh or en\n" + std::string(kUsage));
            return 2;
        }
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VORN"));
    QCoreApplication::setApplicationName(QStringLiteral("vorn-screenshot"));
    vorn::gui::useCjkFont(app);
    // Before the window, whose texts are set as it is built.
    const vorn::app::Translation translation(language.value_or(vorn::app::languageFor(QLocale::system().uiLanguages())));
    if (!translation.loaded())
        vorn::diag::say("the English texts are not in this build: the window shows Chinese");

    const vorn::AppFolders folders = vorn::chooseAppFolders(QCoreApplication::applicationDirPath());
    vorn::SettingsStore store(folders.settingsFile);
    vorn::gui::ViewModel window(&store, [&store] { store.persist(); }, folders.screenshotDir);
    vorn::diag::line(vorn::describeAppFolders(folders).toStdString());
    // The user's instrument kinds, found as vorn-scpi finds them.
    vorn::instrument::KindTable kinds =
        vorn::instrument::kindsInEffect(vorn::platform::userFile(vorn::instrument::kKindsFile));
    for (const std::string& line : kinds.notices)
        vorn::diag::notice(line);
    window.setKinds(std::move(kinds.kinds));

    QWidget* master = window.master();
    master->setFixedSize(master->sizeHint());
    master->setWindowTitle(QCoreApplication::translate("main", "VORN示波器截图工具"));
    return window.mainloop();
}

} // namespace

int main(int argc, char** argv)
{
    // The handlers catch what they throw themselves; this is for the rest.
    return vorn::platform::guarded("vorn-screenshot", run, argc, argv);
}
