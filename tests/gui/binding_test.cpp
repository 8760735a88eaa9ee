#include "gui/utils/binding.h"

#include "guitestutil.h"
#include "support/diagcapture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QValidator>
#include <gtest/gtest.h>

#include <memory>

using namespace vorn::gui;
using namespace vorn::test;

namespace {

// Counts the writes of a variable, as the window's events do.
template <typename V>
int* countWrites(V& var)
{
    auto* n = new int(0);
    var.addListener([n] { ++*n; });
    return n;
}

void pickInPopup(QComboBox* cb, int index)
{
    // Chosen with the keyboard: the popup ignores a mouse release right after it opens.
    cb->showPopup();
    QAbstractItemView* view = cb->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

} // namespace

TEST(Binding, ProgramWriteUpdatesEveryControlWithoutASecondEvent)
{
    QWidget w;
    auto* edit = new QLineEdit(&w);
    auto* label = new QLabel(&w);
    auto* check = new QCheckBox(&w);
    auto* cb = new QComboBox(&w);
    cb->addItems({QStringLiteral("以太网"), QStringLiteral("USB")});
    TextVar t, l, c;
    BoolVar b;
    std::unique_ptr<int> nt(countWrites(t)), nl(countWrites(l)), nc(countWrites(c)), nb(countWrites(b));
    bind(t, edit);
    bind(l, label);
    bind(b, check);
    bind(c, cb);

    t.set(QStringLiteral("192.168.1.5"));
    l.set(QStringLiteral("就绪"));
    b.set(true);
    c.set(QStringLiteral("USB"));
    EXPECT_EQ(edit->text(), QStringLiteral("192.168.1.5"));
    EXPECT_EQ(label->text(), QStringLiteral("就绪"));
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(cb->currentIndex(), 1);
    EXPECT_EQ(*nt, 1);
    EXPECT_EQ(*nl, 1);
    EXPECT_EQ(*nb, 1);
    EXPECT_EQ(*nc, 1);
}

TEST(Binding, ControlsShowTheValueHeldAtBindTime)
{
    QWidget w;
    auto* edit = new QLineEdit(&w);
    auto* check = new QCheckBox(&w);
    TextVar t(QStringLiteral("5025"));
    BoolVar b(true);
    bind(t, edit);
    bind(b, check);
    EXPECT_EQ(edit->text(), QStringLiteral("5025"));
    EXPECT_TRUE(check->isChecked());
}

TEST(Binding, EachUserKeystrokeWritesOnce)
{
    QLineEdit edit;
    TextVar t;
    std::unique_ptr<int> n(countWrites(t));
    bind(t, &edit);
    settle(&edit);
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_EQ(t.get(), QStringLiteral("ab"));
    EXPECT_EQ(*n, 2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(t.get(), QStringLiteral("a"));
    EXPECT_EQ(*n, 3);
    EXPECT_EQ(edit.cursorPosition(), 1);
}

TEST(Binding, UserToggleWritesTheBoolean)
{
    QCheckBox check;
    BoolVar b;
    std::unique_ptr<int> n(countWrites(b));
    bind(b, &check);
    settle(&check);
    QTest::mouseClick(&check, Qt::LeftButton, {}, check.rect().center());
    EXPECT_TRUE(b.get());
    QTest::keyClick(&check, Qt::Key_Space);
    EXPECT_FALSE(b.get());
    EXPECT_EQ(*n, 2);
}

TEST(Binding, ChoosingAComboboxItemAlsoTheSameAgainWritesEachTime)
{
    QComboBox cb;
    cb.addItems({QStringLiteral("以太网"), QStringLiteral("USB")});
    TextVar v;
    std::unique_ptr<int> n(countWrites(v));
    bind(v, &cb);
    settle(&cb);
    pickInPopup(&cb, 1);
    EXPECT_EQ(v.get(), QStringLiteral("USB"));
    EXPECT_EQ(*n, 1);
    pickInPopup(&cb, 1);
    EXPECT_EQ(*n, 2);
    EXPECT_EQ(cb.currentIndex(), 1);
}

TEST(Binding, CurrentSelectsAndWritesEveryTimeAndRefusesABadIndex)
{
    QComboBox cb;
    cb.addItems({QStringLiteral("以太网"), QStringLiteral("USB")});
    TextVar v;
    int seenIndex = -2;
    // Added before the binding, like the window's event: the control already shows it.
    v.addListener([&] { seenIndex = cb.currentIndex(); });
    std::unique_ptr<int> n(countWrites(v));
    bind(v, &cb);
    EXPECT_EQ(cb.currentIndex(), -1); // empty text: nothing selected
    EXPECT_TRUE(current(&cb, 1));
    EXPECT_EQ(seenIndex, 1);
    EXPECT_TRUE(current(&cb, 1));
    EXPECT_EQ(*n, 2);
    EXPECT_EQ(v.get(), QStringLiteral("USB"));
    EXPECT_FALSE(current(&cb, 2));
    EXPECT_FALSE(current(&cb, -1));
    EXPECT_EQ(*n, 2);

    v.set(QStringLiteral("以太网"));
    EXPECT_EQ(seenIndex, 0);
}

TEST(Binding, NewValuesKeepTheShownText)
{
    QComboBox cb;
    TextVar v;
    bind(v, &cb);
    setValues(&cb, {QStringLiteral("DHO A"), QStringLiteral("DHO B")});
    EXPECT_EQ(cb.currentIndex(), -1);
    current(&cb, 1);
    setValues(&cb, {QStringLiteral("DHO B"), QStringLiteral("DHO C")});
    EXPECT_EQ(cb.currentText(), QStringLiteral("DHO B"));
    setValues(&cb, {});
    EXPECT_EQ(cb.currentIndex(), -1);
    EXPECT_EQ(cb.placeholderText(), QStringLiteral("DHO B")); // still shown
    EXPECT_EQ(v.get(), QStringLiteral("DHO B"));
}

TEST(Validator, RefusesAKeystrokeThatWouldMakeTheTextInvalid)
{
    QLineEdit edit;
    TextVar t;
    std::unique_ptr<int> n(countWrites(t));
    bind(t, &edit);
    QStringList asked;
    installValidator(&edit, [&](const QString& text) {
        asked << text;
        return text.size() <= 3 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    });
    settle(&edit);
    QTest::keyClicks(&edit, QStringLiteral("12a3"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    EXPECT_EQ(t.get(), QStringLiteral("123"));
    EXPECT_EQ(*n, 3);
    EXPECT_TRUE(asked.contains(QStringLiteral("12a"))); // the whole prospective text
    QTest::keyClick(&edit, Qt::Key_4);
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(asked.contains(QStringLiteral("23")));
    EXPECT_EQ(edit.text(), QStringLiteral("23"));
    EXPECT_EQ(*n, 4);
}

TEST(Validator, ProgramWritesAreNotCheckedAndAThrowingCheckRefuses)
{
    QLineEdit edit;
    TextVar t;
    bind(t, &edit);
    installValidator(&edit, [](const QString& text) -> bool {
        if (text.contains(QLatin1Char('x')))
            throw std::runtime_error("bad key");
        return text.size() < 2;
    });
    t.set(QStringLiteral("long text"));
    EXPECT_EQ(edit.text(), QStringLiteral("long text"));
    edit.clear();
    settle(&edit);
    DiagCapture diag;
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(diag.lines().empty());
    EXPECT_EQ(installValidator(&edit, {}), nullptr);
}
