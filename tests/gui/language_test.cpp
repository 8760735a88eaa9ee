// The window in both of its languages: every text whole and in its place in the fixed
// 570 x 320 window, English everywhere in the English one, and serial.ini the same in both.
#include "windowfixture.h"

#include "app/language.h"
#include "gui/capture_widget/progresstext.h"
#include "guitestutil.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QSet>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QXmlStreamReader>

#include <optional>

namespace {

using vorn::app::Language;
using vorn::app::Translation;
using vorn::test::rectIn;
using vorn::test::settle;
using vorn::test::WindowTest;

constexpr std::uint16_t kQexVid = 0x3068, kQexPid = 0x0017;

// Each message of the English translation as "context|source".
QSet<QString> translatedMessages()
{
    QFile ts(QStringLiteral(VORN_ENGLISH_TS));
    if (!ts.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> messages;
    QString context;
    QXmlStreamReader xml(&ts);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            messages.insert(context + QLatin1Char('|') + xml.readElementText());
    }
    return messages;
}

bool hasHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

QString windowText(const char* source, int count = -1)
{
    return QCoreApplication::translate("vorn::gui::ViewModel", source, nullptr, count);
}

const char* const kClipboardFailed = ", 复制到剪贴板失败";
const QString kLongName = QStringLiteral("VORN-2026-12-18-09-30-00-2.png");

// What follows a text of the info line.
enum class Tail { None, FileName, ClipboardFailed, FileNameAndClipboardFailed };

// A text of the info line, as a handler puts it together.
struct InfoText {
    const char* context;
    const char* source;
    int count = -1; // for a text that names a number
    Tail tail = Tail::None;
};

// Every text the info line shows, with the longest fillings it meets in use.
const InfoText kInfoTexts[] = {
    {"vorn::gui::Model", "请正确配置然后点击初始化按钮"},
    {"vorn::gui::ViewModel", "请正确配置然后点击初始化按钮."},
    {"vorn::gui::ViewModel", "正在搜索…"},
    {"vorn::gui::ViewModel", "搜索失败"},
    {"vorn::gui::ViewModel", "未找到仪器.\n请确认仪器与本机在同一子网, 且防火墙允许 UDP 端口 111 和 5353."},
    {"vorn::gui::ViewModel", "找到 %n 台仪器, 请在列表中选择.", 1},
    {"vorn::gui::ViewModel", "找到 %n 台仪器, 请在列表中选择.", 16},
    {"vorn::gui::ViewModel", "就绪"},
    {"vorn::gui::ViewModel", "连接创建失败"},
    {"vorn::gui::ViewModel", "该USB设备需要WinUSB驱动"},
    {"vorn::gui::ViewModel", "检测不到USB设备."},
    {"vorn::gui::ViewModel", "IP输入不正确"},
    {"vorn::gui::ViewModel", "端口输入不正确"},
    {"vorn::gui::ViewModel", "截图失败, 连接可能中断, 请重新初始化"},
    {"vorn::gui::ViewModel", "截图保存失败"},
    {"vorn::gui::ViewModel", "截图保存失败", -1, Tail::ClipboardFailed},
    {"vorn::gui::ViewModel", "截图成功, 文件名:", -1, Tail::FileName},
    {"vorn::gui::ViewModel", "截图成功, 文件名:", -1, Tail::FileNameAndClipboardFailed},
    {"vorn::gui::ProgressText", "正在接收 %1 MB / %2 MB (%3%)"},
};

QString shownText(const InfoText& t)
{
    if (QLatin1String(t.context) == QLatin1String("vorn::gui::ProgressText"))
        return vorn::gui::receivingText(999'900'000, 999'900'000);
    QString text = QCoreApplication::translate(t.context, t.source, nullptr, t.count);
    if (t.tail == Tail::FileName || t.tail == Tail::FileNameAndClipboardFailed)
        text += kLongName;
    if (t.tail == Tail::ClipboardFailed || t.tail == Tail::FileNameAndClipboardFailed)
        text += windowText(kClipboardFailed);
    return text;
}

// The texts shown elsewhere than on the controls and the info line.
const char* const kElsewhere[][2] = {
    {"main", "VORN示波器截图工具"},             // the title, which the program sets
    {"vorn::gui::ViewModel", "(*IDN? 无应答)"}, // in the found instruments' menu
    {"vorn::gui::ViewModel", " (需要WinUSB驱动)"}, // a device list entry
};

class LanguageTest : public WindowTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override { speak(GetParam()); }

    void speak(Language language)
    {
        translation_.reset();
        translation_.emplace(language);
        ASSERT_TRUE(translation_->loaded());
    }

    // Settles the window and checks each control in `row` that shows: its text whole,
    // itself inside each widget that holds it up to the row, the row inside the window.
    void checkRow(QWidget* row, const char* what)
    {
        settle(vm().master());
        const QRect window(QPoint(0, 0), vm().master()->size());
        EXPECT_TRUE(window.contains(rectIn(row, vm().master()))) << what;
        for (QWidget* w : row->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(vm().master()) || (qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w)))
                continue; // the groups, and what is hidden
            const QString name = QStringLiteral("%1: %2 \"%3\"").arg(what, w->metaObject()->className(), textOf(w));
            for (QWidget* holder = w->parentWidget(); holder != row->parentWidget(); holder = holder->parentWidget()) {
                EXPECT_TRUE(rectIn(holder, vm().master()).contains(rectIn(w, vm().master())))
                    << name.toStdString() << " leaves its " << holder->metaObject()->className();
            }
            EXPECT_TRUE(whole(w)) << name.toStdString() << " is cut off";
            if (GetParam() == Language::English) {
                EXPECT_FALSE(hasHan(textOf(w) + w->toolTip())) << name.toStdString() << " is not in English";
            }
        }
    }

    static QString textOf(QWidget* w)
    {
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* cb = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < cb->count(); ++i)
                items.append(cb->itemText(i));
            return items.join(QLatin1Char('/'));
        }
        return {};
    }

    // Whether w has room for its whole text: a button or check box its size hint, a
    // label its text's width (on its lines), a list each of its options.
    static bool whole(QWidget* w)
    {
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QRect r = fm.boundingRect(QRect(0, 0, l->wordWrap() ? l->width() : INT_MAX / 4, INT_MAX / 4),
                                            Qt::AlignLeft | Qt::TextWordWrap, l->text());
            return r.width() <= l->contentsRect().width() && r.height() <= l->contentsRect().height();
        }
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w))
            return w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height();
        if (auto* cb = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(cb);
            const int room =
                cb->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, cb).width();
            for (int i = 0; i < cb->count(); ++i) {
                if (fm.horizontalAdvance(cb->itemText(i)) > room)
                    return false;
            }
        }
        return true;
    }

    std::optional<Translation> translation_;
};

TEST_P(LanguageTest, EveryControlShowsItsWholeTextInsideItsRowForEitherLink)
{
    bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX scope A");
    open();
    for (int link : {0, 1}) {
        choose(vm()._link_type_cb.widget(), link);
        const char* what = link == 0 ? "Ethernet" : "USB";
        checkRow(vm()._link_layout, what);
        checkRow(vm()._option_layout, what);
        checkRow(vm()._filename_layout, what);
        checkRow(vm()._tool_layout, what);
        checkRow(vm().bottom_bar_layout, what);
    }
}

TEST_P(LanguageTest, EveryInfoTextFitsTheInfoPanel)
{
    open();
    const QRect panel(QPoint(0, 0), vm()._info_panel_layout->size());
    for (const InfoText& t : kInfoTexts) {
        const QString text = shownText(t);
        vm()._show_info.set(text);
        settle(vm().master());
        QLabel* label = vm()._info_label.widget();
        EXPECT_EQ(label->text(), text);
        EXPECT_TRUE(panel.contains(rectIn(label, vm()._info_panel_layout))) << text.toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height()) << text.toStdString();
        EXPECT_LE(label->width(), 530) << text.toStdString();
        EXPECT_EQ(hasHan(text), GetParam() == Language::Chinese) << text.toStdString();
    }
}

TEST_P(LanguageTest, TheTextsElsewhereAreInTheLanguage)
{
    for (const auto& [context, source] : kElsewhere) {
        const QString text = QCoreApplication::translate(context, source);
        EXPECT_EQ(hasHan(text), GetParam() == Language::Chinese) << text.toStdString();
    }
}

// The translation holds exactly the texts this test places: a new text must find its place here.
TEST(Translation, HoldsTheTextsThisTestPlaces)
{
    QSet<QString> placed;
    for (const InfoText& t : kInfoTexts)
        placed.insert(QLatin1String(t.context) + QLatin1Char('|') + QString::fromUtf8(t.source));
    placed.insert(QStringLiteral("vorn::gui::ViewModel|") + QString::fromUtf8(kClipboardFailed));
    for (const auto& [context, source] : kElsewhere)
        placed.insert(QLatin1String(context) + QLatin1Char('|') + QString::fromUtf8(source));
    // The controls' texts, checked on the controls themselves.
    for (const char* source : {"连接类型:", "设备列表:", "搜索网络上的仪器", "端口号:", " 图片反色", " 保存至剪贴板",
                               " 自定义文件名", " 保存为PNG", "文件名称:", "初始化", "截屏", "查看截屏", "版本号: V%1"})
        placed.insert(QStringLiteral("vorn::gui::View|") + QString::fromUtf8(source));
    for (const char* source : {"以太网", "USB", "快捷键: F5, Ctrl+Enter"})
        placed.insert(QStringLiteral("vorn::gui::ViewModel|") + QString::fromUtf8(source));
    EXPECT_EQ(translatedMessages(), placed);
}

// The link is stored as its place in the list, so a file written in one language reads the
// same in the other.
TEST_P(LanguageTest, SerialIniWrittenInTheOtherLanguageKeepsItsLink)
{
    bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX scope A");
    const Language other = GetParam() == Language::English ? Language::Chinese : Language::English;
    speak(other);
    open();
    choose(vm()._link_type_cb.widget(), 1);
    vm_.reset();
    speak(GetParam());
    persists_ = 0;
    open();
    EXPECT_EQ(vm()._link_type_cb->currentIndex(), 1);
    EXPECT_EQ(vm()._link_type_cb->currentText(), QStringLiteral("USB"));
    EXPECT_TRUE(shown(vm()._dev_list_cb.group()));
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Mode").toInt(), 1);

    choose(vm()._link_type_cb.widget(), 0);
    EXPECT_EQ(vm()._link_type_cb->currentText(),
              GetParam() == Language::English ? QStringLiteral("Ethernet") : QStringLiteral("以太网"));
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Mode").toInt(), 0);
}

TEST(Language, TheFirstOfTheSystemsLanguagesDecides)
{
    const std::pair<QStringList, Language> cases[] = {
        {{"zh-CN"}, Language::Chinese},
        {{"zh-Hans-CN", "en-US"}, Language::Chinese},
        {{"zh-TW"}, Language::Chinese},
        {{"zh"}, Language::Chinese},
        {{"en-US", "zh-CN"}, Language::English},
        {{"de-DE"}, Language::English},
        {{"ja-JP"}, Language::English},
        {{"C"}, Language::English},
        {{}, Language::English},
    };
    for (const auto& [languages, expected] : cases)
        EXPECT_EQ(vorn::app::languageFor(languages), expected) << languages.join(' ').toStdString();
}

TEST(Language, TheOptionTakesZhAndEnOnly)
{
    EXPECT_EQ(vorn::app::parseLanguage("zh"), Language::Chinese);
    EXPECT_EQ(vorn::app::parseLanguage("en"), Language::English);
    for (const char* refused : {"", "ZH", "EN", "zh-CN", "cn", "english", "zh "})
        EXPECT_EQ(vorn::app::parseLanguage(refused), std::nullopt) << refused;
}

INSTANTIATE_TEST_SUITE_P(Both, LanguageTest, ::testing::Values(Language::Chinese, Language::English),
                         [](const auto& param) { return param.param == Language::English ? "English" : "Chinese"; });

} // namespace
