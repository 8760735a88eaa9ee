// Capture, save, clipboard and view through the window's own controls.
#include "windowfixture.h"

#include "tools/appfolders.h"

#include "support/diagcapture.h"
#include "support/qtpixels.h"
#include "support/scope_simulator.h"
#include "support/systemclipboard.h"
#include "support/viewercatcher.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::WindowTest;

const QString kFailed = "截图失败, 连接可能中断, 请重新初始化";

// A saved path as the viewer and the file dialogs show it.
QString text(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CaptureTest : public WindowTest {
protected:
    void connect(ScopeSimulator& sim)
    {
        open();
        connectTcp(sim.port());
    }

    QStringList bmpFiles() const { return QDir(dir_.path()).entryList({"*.bmp"}, QDir::Files); }

    // 自定义文件名 ticked and the name typed in.
    void nameFiles(const QString& name)
    {
        QTest::mouseClick(vm()._custom_filename_check.widget(), Qt::LeftButton);
        typeInto(vm()._filename_edit.widget(), name);
    }
};

TEST_F(CaptureTest, CaptureSavesTheScreenUnderATimeStampedName)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    click(w._capture_btn.widget());

    const QStringList files = bmpFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^VORN-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.bmp$)").match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_EQ(readAll(dir_.filePath(files[0])), QByteArray::fromStdString(ScopeSimulator::screen()));
    EXPECT_EQ(info(), "截图成功, 文件名:" + files[0]);
    EXPECT_EQ(text(w.savedFile()), QDir::toNativeSeparators(dir_.filePath(files[0])));
    EXPECT_TRUE(w._view_btn->isEnabled());
    EXPECT_TRUE(w._capture_btn->isEnabled());
    // The identity first, for the instrument's kind.
    EXPECT_EQ(sim.received(), std::string("*IDN? \n:display:data? \n"));
}

TEST_F(CaptureTest, InvertedCustomNamedCapturesReplaceEachOther)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    QTest::mouseClick(w._invert_check.widget(), Qt::LeftButton);
    nameFiles("scope1");
    click(w._capture_btn.widget());
    click(w._capture_btn.widget());

    EXPECT_EQ(bmpFiles(), QStringList{"scope1.bmp"});
    const QByteArray saved = readAll(dir_.filePath("scope1.bmp"));
    const std::string& screen = ScopeSimulator::screen();
    ASSERT_EQ(saved.size(), static_cast<qsizetype>(screen.size()));
    EXPECT_EQ(saved.left(65), QByteArray::fromStdString(screen.substr(0, 65)));
    for (std::size_t i : {std::size_t{65}, std::size_t{66}, std::size_t{1000}, screen.size() - 1})
        EXPECT_EQ(static_cast<unsigned char>(saved[static_cast<qsizetype>(i)]),
                  255 - static_cast<unsigned char>(screen[i]))
            << i;
    EXPECT_EQ(info(), "截图成功, 文件名:scope1.bmp");
}

TEST_F(CaptureTest, ClipboardHoldsTheSavedImage)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    ASSERT_TRUE(w._copy_to_cb_state.get());
    vorn::test::clearClipboard();
    click(w._capture_btn.widget());

    const QImage expected = QImage::fromData(QByteArray::fromStdString(ScopeSimulator::screen()), "BMP");
    const QImage got = vorn::test::clipboardImage();
    ASSERT_EQ(got.size(), QSize(1920, 1080));
    EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

// An instrument of another kind: the query comes from serial.ini, the reply's own bytes
// decide the file, and what the clipboard cannot take is said in the info line's words.
struct ScreenQueryCase {
    const char* name;
    QVariant query; // invalid: no key
    std::string body; // the screen block instead of the simulator's own
    bool invert;
    bool clipboard;
    const char* sent;
    const char* extension;
    bool copied;
    std::vector<std::string> lines;
};

// Named by its name alone: the test's name in CTest stays the same from run to run.
void PrintTo(const ScreenQueryCase& c, std::ostream* os) { *os << c.name; }

class ScreenQueryTest : public CaptureTest, public ::testing::WithParamInterface<ScreenQueryCase> {};

TEST_P(ScreenQueryTest, TheScreenQueryOfSerialIniAndTheReplyDecideTheFile)
{
    const ScreenQueryCase& c = GetParam();
    preset({{"ColorInvert", c.invert}, {"Copy2Clip", c.clipboard}});
    if (c.query.isValid())
        preset({{"ScreenQuery", c.query}});
    ScopeBehaviour b;
    if (!c.body.empty())
        b.screenBody = c.body;
    ScopeSimulator sim(0, b);
    vorn::test::DiagCapture cap;
    connect(sim);
    vorn::test::clearClipboard();
    click(vm()._capture_btn.widget());

    const QString file = QString::fromStdU16String(vm().savedFile().filename().u16string());
    EXPECT_TRUE(file.endsWith(QLatin1String(c.extension))) << file.toStdString();
    EXPECT_EQ(info(), "截图成功, 文件名:" + file + (c.clipboard && !c.copied ? ", 复制到剪贴板失败" : ""));
    EXPECT_EQ(sim.received(), c.sent);
    std::vector<std::string> said;
    for (const std::string& line : cap.lines())
        if (line.starts_with("cannot") || line.starts_with("the screen") || line.starts_with("ScreenQuery"))
            said.push_back(line);
    EXPECT_EQ(said, c.lines);
    if (c.copied) {
        QImage expected = QImage::fromData(QByteArray::fromStdString(ScopeSimulator::screen()), "BMP");
        if (c.invert)
            expected.invertPixels();
        EXPECT_EQ(vorn::test::clipboardImage().convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32));
    } else {
        EXPECT_TRUE(vorn::test::clipboardImage().isNull()) << "nothing was put there";
    }
    // Read, never written: the key stays as the user put it, or away.
    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("ScreenQuery"), c.query);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ScreenQueryTest,
    ::testing::Values(
        ScreenQueryCase{"Png", ":display:data? png", "", false, true, ":display:data? png \n*IDN? \n", ".png", true, {}},
        ScreenQueryCase{"PngInverted", ":display:data? png", "", true, true, ":display:data? png \n*IDN? \n", ".png",
                        true, {}},
        ScreenQueryCase{"Jpeg", ":DISP:DATA? JPEG", "", false, true, ":DISP:DATA? JPEG \n", ".jpg", false,
                        {"cannot copy a JPEG screen to the clipboard"}},
        ScreenQueryCase{"JpegInverted", ":DISP:DATA? JPEG", "", true, false, ":DISP:DATA? JPEG \n", ".jpg", false,
                        {"cannot invert a JPEG screen: saved as it came"}},
        ScreenQueryCase{"Unknown", QVariant(), "not an image", false, true, "*IDN? \n:display:data? \n", ".bin", false,
                        {"the screen is not a BMP, PNG or JPEG image: saved as it came, as .bin",
                         "cannot copy a screen of unknown format to the clipboard"}},
        ScreenQueryCase{"NotOneLine", "", "", false, false, "*IDN? \n:display:data? \n", ".bmp", false,
                        {"ScreenQuery in serial.ini is not one line of text: the screen is asked as the instrument's kind says"}}),
    [](const ::testing::TestParamInfo<ScreenQueryCase>& param) { return std::string(param.param.name); });

TEST_F(CaptureTest, ViewHandsExactlyTheSavedPathToTheViewer)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    click(w._capture_btn.widget());
    vorn::test::ViewerCatcher catcher;
    click(w._view_btn.widget());
    EXPECT_EQ(catcher.opened(), QStringList{text(w.savedFile())});
}

TEST_F(CaptureTest, PeerClosingMidBlockFailsTheCapture)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    ScopeBehaviour closing;
    closing.closeAfter = 100000;
    sim.setBehaviour(closing);
    click(w._capture_btn.widget());
    EXPECT_EQ(info(), kFailed);
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
    EXPECT_FALSE(w._view_btn->isEnabled());
    EXPECT_TRUE(bmpFiles().isEmpty());
}

TEST_F(CaptureTest, ZeroByteReplyIsAFailedCapture)
{
    ScopeBehaviour empty;
    empty.screenBody = std::string();
    ScopeSimulator sim(0, empty);
    connect(sim);
    click(vm()._capture_btn.widget());
    EXPECT_EQ(info(), kFailed);
    EXPECT_FALSE(vm()._capture_btn->isEnabled());
    EXPECT_TRUE(bmpFiles().isEmpty());
}

TEST_F(CaptureTest, QuickCapturesEachKeepTheirFile)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    for (int i = 0; i < 5; ++i)
        click(w._capture_btn.widget());

    const QStringList files = bmpFiles();
    ASSERT_EQ(files.size(), 5) << files.join(' ').toStdString();
    for (const QString& f : files)
        EXPECT_EQ(readAll(dir_.filePath(f)), QByteArray::fromStdString(ScopeSimulator::screen())) << f.toStdString();
    const QString last = text(w.savedFile().filename());
    EXPECT_TRUE(files.contains(last));
    EXPECT_EQ(info(), "截图成功, 文件名:" + last);
}

// A directory that cannot take files, whoever runs the test: it is a regular file.
class FailingSaveTest : public CaptureTest {
protected:
    void blockSaves()
    {
        QFile blocker(dir_.filePath("not-a-dir"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        vm().setSaveDir(blocker.fileName());
    }
};

TEST_F(FailingSaveTest, AFailedSaveIsShownAndViewKeepsTheLastSavedFile)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    click(w._capture_btn.widget());
    const auto saved = w.savedFile();
    ASSERT_FALSE(saved.empty());

    blockSaves();
    vorn::test::clearClipboard();
    console_.clear();
    click(w._capture_btn.widget());
    EXPECT_EQ(info(), "截图保存失败");
    EXPECT_TRUE(console_.contains("写文件异常"));
    EXPECT_EQ(w.savedFile(), saved);
    EXPECT_TRUE(w._view_btn->isEnabled());
    EXPECT_TRUE(w._capture_btn->isEnabled());
    EXPECT_EQ(vorn::test::clipboardImage().size(), QSize(1920, 1080)) << "the copy still happens";

    vorn::test::ViewerCatcher catcher;
    click(w._view_btn.widget());
    EXPECT_EQ(catcher.opened(), QStringList{text(saved)});
}

TEST_F(FailingSaveTest, WithNoFileSavedYetViewStaysDisabled)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    blockSaves();
    click(w._capture_btn.widget());
    EXPECT_EQ(info(), "截图保存失败");
    EXPECT_FALSE(w._view_btn->isEnabled());
    EXPECT_TRUE(w.savedFile().empty());
}

TEST_F(CaptureTest, AClipboardFailureAfterAGoodSaveIsShown)
{
    ScopeBehaviour garbage;
    garbage.screenBody = "BM" + std::string(198, 'x'); // saved as it came; no bitmap for the clipboard
    ScopeSimulator sim(0, garbage);
    connect(sim);
    auto& w = vm();
    ASSERT_TRUE(w._copy_to_cb_state.get());
    click(w._capture_btn.widget());
    const QStringList files = bmpFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(info(), "截图成功, 文件名:" + files[0] + ", 复制到剪贴板失败");
    EXPECT_TRUE(w._view_btn->isEnabled());
    EXPECT_TRUE(w._capture_btn->isEnabled());
}

TEST_F(CaptureTest, UnsafeCustomNameFromTheSettingsFileIsNotUsed)
{
    ScopeSimulator sim;
    for (const char* name : {"../escaped", "CON", "lpt1.txt", "trailing."}) {
        preset({{"Mode", 0},
                {"IP", "127.0.0.1"},
                {"Port", QString::number(sim.port())},
                {"ColorInvert", false},
                {"Copy2Clip", false},
                {"CustomFilename", true},
                {"Filename", name}});
        persists_ = 0;
        open();
        auto& w = vm();
        click(w._init_btn.widget());
        ASSERT_EQ(info(), "就绪");
        click(w._capture_btn.widget());
        const QStringList files = bmpFiles();
        ASSERT_EQ(files.size(), 1) << name;
        EXPECT_TRUE(files[0].startsWith("VORN-")) << name;
        EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath("../escaped.bmp")));
        QFile::remove(dir_.filePath(files[0]));
        vm_.reset();
    }
}

// 保存为PNG: the same pixels in a PNG under the same names; the viewer opens the PNG and
// the clipboard still gets the image.
TEST_F(CaptureTest, SaveAsPngSavesTheScreensPixelsAsAPng)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    QTest::mouseClick(w._png_check.widget(), Qt::LeftButton);
    vorn::test::clearClipboard();
    click(w._capture_btn.widget());

    const QStringList pngs = QDir(dir_.path()).entryList({"*.png"}, QDir::Files);
    ASSERT_EQ(pngs.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^VORN-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.png$)").match(pngs[0]).hasMatch())
        << pngs[0].toStdString();
    EXPECT_TRUE(bmpFiles().isEmpty());
    EXPECT_EQ(info(), "截图成功, 文件名:" + pngs[0]);
    const QImage screen = QImage::fromData(QByteArray::fromStdString(ScopeSimulator::screen()), "BMP");
    const QImage saved(dir_.filePath(pngs[0]), "PNG");
    ASSERT_EQ(saved.size(), QSize(1920, 1080));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), screen.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(vorn::test::clipboardImage().convertToFormat(QImage::Format_RGB32),
              screen.convertToFormat(QImage::Format_RGB32));
    vorn::test::ViewerCatcher catcher;
    click(w._view_btn.widget());
    EXPECT_EQ(catcher.opened(), QStringList{QDir::toNativeSeparators(dir_.filePath(pngs[0]))});

    nameFiles("scope1");
    click(w._capture_btn.widget());
    EXPECT_EQ(info(), "截图成功, 文件名:scope1.png");
    EXPECT_TRUE(QFile::exists(dir_.filePath("scope1.png")));
}

// The custom name takes the fields of a name pattern: the identity is asked at the first
// capture of a link that needs it, {n} counts the captures of that link.
TEST_F(CaptureTest, ANamePatternTakesTheIdentityOncePerLinkAndCountsItsCaptures)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    nameFiles("{maker}_{model}_{serial}_{n}");
    click(w._capture_btn.widget());
    click(w._capture_btn.widget());
    EXPECT_EQ(bmpFiles(), (QStringList{"VORN_ScopeSim_SIM0001_1.bmp", "VORN_ScopeSim_SIM0001_2.bmp"}));
    EXPECT_EQ(info(), "截图成功, 文件名:VORN_ScopeSim_SIM0001_2.bmp");
    EXPECT_EQ(readAll(dir_.filePath("VORN_ScopeSim_SIM0001_2.bmp")),
              QByteArray::fromStdString(ScopeSimulator::screen()));

    // A new link may be another instrument: asked again, counted from 1 again.
    typeInto(w._port_edit.widget(), QString::number(sim.port()));
    click(w._init_btn.widget());
    ASSERT_EQ(info(), "就绪");
    click(w._capture_btn.widget());
    EXPECT_EQ(info(), "截图成功, 文件名:VORN_ScopeSim_SIM0001_1.bmp");
    EXPECT_EQ(sim.timesReceived("*IDN?"), 2u) << sim.received();
}

// The query's failure closes the link; the window opens it again and the screen still comes.
TEST_F(CaptureTest, AnInstrumentThatGivesNoIdentityIsNamedUnknown)
{
    ScopeBehaviour nameless;
    nameless.nameless = true;
    ScopeSimulator sim(0, nameless);
    open();
    auto& w = vm();
    connectTcp(sim.port());
    nameFiles("{model}-{serial}-{n}");
    click(w._capture_btn.widget());
    EXPECT_EQ(bmpFiles(), QStringList{"unknown-unknown-1.bmp"});
    EXPECT_EQ(info(), "截图成功, 文件名:unknown-unknown-1.bmp");
    EXPECT_TRUE(w._capture_btn->isEnabled());
    EXPECT_EQ(readAll(dir_.filePath("unknown-unknown-1.bmp")), QByteArray::fromStdString(ScopeSimulator::screen()));
}

// A pattern without instrument fields costs no query.
// An instrument of each built-in kind, with nothing to choose: initialised, captured, saved
// under its image's extension; the console names the kind. The Tektronix 4/5/6 saves its
// image to a file, the window reads it back bare, saves it as the PNG it is and deletes it.
TEST_F(CaptureTest, AnInstrumentOfEachKnownKindIsCapturedAsItsKindSays)
{
    using vorn::test::SimKind;
    bool first = true;
    for (const SimKind kind : {SimKind::InfiniiVision, SimKind::HcopySdump, SimKind::RsHmo, SimKind::RsFile,
                               SimKind::Siglent, SimKind::TekHardcopy, SimKind::TekFile}) {
        auto instrument = std::make_shared<vorn::test::KindInstrument>(kind);
        SCOPED_TRACE(std::string(instrument->identity()));
        ScopeBehaviour b;
        b.kind = instrument;
        b.chunkSize = 4099;
        ScopeSimulator sim(0, b);
        if (std::exchange(first, false))
            connect(sim);
        else
            connectTcp(sim.port());
        vorn::test::DiagCapture cap;
        click(vm()._capture_btn.widget());
        const QString pattern = QString("*") + QString::fromStdString(std::string(instrument->extension()));
        const QStringList files = QDir(dir_.path()).entryList({pattern});
        ASSERT_EQ(files.size(), 1) << info().toStdString();
        EXPECT_EQ(info(), "截图成功, 文件名:" + files[0]);
        EXPECT_TRUE(std::any_of(cap.lines().begin(), cap.lines().end(), [](const std::string& l) {
            return l.starts_with("the instrument is of the kind ");
        }));
        const QByteArray saved = readAll(dir_.filePath(files[0]));
        if (kind == SimKind::Siglent) {
            EXPECT_EQ(saved, QByteArray::fromStdString(instrument->image()));
        } else {
            EXPECT_EQ(vorn::test::qtPixels(saved.toStdString()), vorn::test::qtPixels(vorn::test::scopeScreenPng()));
        }
        if (kind == SimKind::TekFile) {
            EXPECT_TRUE(cap.contains("the instrument is of the kind \"Tektronix MSO4/5/6\" (built in): the screen is asked "
                                     "with SAVE:IMAGe \"vorn-screen.png\"; *OPC?; FILESystem:READFile \"vorn-screen.png\", "
                                     "then FILESystem:DELEte \"vorn-screen.png\""));
        }
        EXPECT_TRUE(instrument->holdsNoFileSoon());
        QFile::remove(dir_.filePath(files[0]));
    }
}

// Asked for the instrument's kind, the identity is asked once per link, whatever the pattern.
TEST_F(CaptureTest, TheIdentityIsAskedOncePerLink)
{
    ScopeSimulator sim;
    connect(sim);
    auto& w = vm();
    nameFiles("run{n}");
    click(w._capture_btn.widget());
    click(w._capture_btn.widget());
    EXPECT_EQ(bmpFiles(), (QStringList{"run1.bmp", "run2.bmp"}));
    EXPECT_EQ(sim.received(), std::string("*IDN? \n:display:data? \n:display:data? \n"));
}

TEST_F(CaptureTest, UsbCaptureThroughTheFakeBusAndItsFailureRescans)
{
    const auto dev = bus_->addDevice(0x3068, 0x0017, 1, 4, "QEX A");
    bus_->setResponder(dev, [](std::string_view written) {
        return written == ":display:data? \n" ? std::string("#17BMHELLO\n") : std::string();
    });
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    click(w._init_btn.widget());
    ASSERT_EQ(info(), "就绪");
    w._custom_filename_state.set(true);
    w._filename.set("usb");
    w._copy_to_cb_state.set(false);
    click(w._capture_btn.widget());
    EXPECT_EQ(readAll(dir_.filePath("usb.bmp")), "BMHELLO");

    bus_->unplug(dev);
    click(w._capture_btn.widget());
    EXPECT_EQ(info(), "检测不到USB设备.") << "the rescan's text replaces the failure text";
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
}

// Installed where the user may not write, the window saves into the user's pictures.
TEST_F(CaptureTest, AnInstalledWindowSavesIntoTheUsersPictures)
{
    QTemporaryDir home;
#ifndef _WIN32 // Windows has the known folder of the user running the test
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
#endif
    const vorn::AppFolders folders = vorn::chooseAppFolders(home.filePath("no-such-folder/bin"));
#ifndef _WIN32
    qputenv("HOME", oldHome);
    ASSERT_EQ(folders.screenshotDir, home.filePath("Pictures/VORN"));
#endif
    ASSERT_FALSE(QDir(folders.screenshotDir).path().contains(QStringLiteral("no-such-folder")));
    const QDir pictures(folders.screenshotDir);
    const QStringList before = pictures.entryList({"VORN-*.bmp"}, QDir::Files);

    ScopeSimulator sim;
    connect(sim);
    vm().setSaveDir(folders.screenshotDir);
    click(vm()._capture_btn.widget());
    QStringList saved = pictures.entryList({"VORN-*.bmp"}, QDir::Files);
    for (const QString& f : before)
        saved.removeOne(f);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(readAll(pictures.filePath(saved[0])), QByteArray::fromStdString(ScopeSimulator::screen()));
    QFile::remove(pictures.filePath(saved[0]));
}

} // namespace

namespace {

// F5 and Ctrl+Enter press 截屏, Enter in the address or port field presses 初始化; a key
// does nothing that a click on the disabled button would not.
class CaptureKeysTest : public CaptureTest {
protected:
    void activate()
    {
        vm().master()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(vm().master()));
    }
};

TEST_F(CaptureKeysTest, EachCaptureKeyTakesAScreenshot)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } keys[] = {
        {Qt::Key_F5, Qt::NoModifier, "F5"},
        {Qt::Key_Return, Qt::ControlModifier, "Ctrl+Return"},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl+Enter on the keypad"},
    };
    ScopeSimulator sim;
    connect(sim);
    activate();
    vm()._copy_to_cb_state.set(false);
    std::string queries = "*IDN? \n"; // once per link, for the instrument's kind
    for (const auto& k : keys) {
        QTest::keyClick(vm()._filename_edit.widget(), k.key, k.modifiers);
        queries += ":display:data? \n";
        EXPECT_EQ(sim.received(), queries) << k.name;
        EXPECT_TRUE(info().startsWith("截图成功, 文件名:")) << k.name << ": " << info().toStdString();
    }
    EXPECT_TRUE(vm()._capture_btn->toolTip().contains("F5"));
    EXPECT_TRUE(vm()._capture_btn->toolTip().contains("Ctrl+Enter"));
}

TEST_F(CaptureKeysTest, F5BeforeInitialisingSendsNothing)
{
    ScopeSimulator sim;
    open();
    activate();
    ASSERT_FALSE(vm()._capture_btn->isEnabled());
    const QString before = info();
    vorn::test::DiagCapture console;
    QTest::keyClick(vm().master(), Qt::Key_F5);
    EXPECT_EQ(sim.accepted(), 0u);
    // No capture ran: it would have tried the link and said so.
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    EXPECT_EQ(info(), before);
}

TEST_F(CaptureKeysTest, EnterInTheAddressOrPortFieldInitialises)
{
    ScopeSimulator sim;
    open();
    activate();
    typeInto(vm()._ip_edit.widget(), "127.0.0.1");
    typeInto(vm()._port_edit.widget(), QString::number(sim.port()));
    std::size_t connects = 0;
    for (QLineEdit* field : {vm()._ip_edit.widget(), vm()._port_edit.widget()}) {
        typeInto(field, field->text()); // an edit enables 初始化 again
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(info(), "就绪") << field->text().toStdString();
        // The connect is done once the handshake is; the simulator's accept may come after.
        ++connects;
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim.accepted() >= connects; }, 10000));
        EXPECT_EQ(sim.accepted(), connects);
        EXPECT_TRUE(vm()._capture_btn->isEnabled());
    }
}

} // namespace
