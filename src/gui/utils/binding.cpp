/*
 * Ties variables to controls in two directions. Towards the control, the variable's current value
 * is shown at once and a listener shows each later write; towards the variable, a signal that only
 * user actions raise writes the new value, so program writes do not echo back. Listeners hold the
 * control through a QPointer and signal handlers check the variable's lifetime token, so either
 * side can notice that the other is gone. Comboboxes also carry their binding as a child object,
 * because the item functions must find the variable from the control alone.
 */
#include "gui/utils/binding.h"

#include "gui/reporterrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <memory>

namespace vorn::gui {

namespace {

// Kept as a child of a bound combobox so current() and setValues() find its variable.
class ComboBinding : public QObject {
public:
    ComboBinding(QComboBox* cb, TextVar& v) : QObject(cb), var(&v), alive(v.lifetime()) {}
    TextVar* boundVar() const { return alive.expired() ? nullptr : var; }

private:
    TextVar* var;
    // Expires together with the variable; var may be used only after this has been checked.
    std::weak_ptr<void> alive;
};

ComboBinding* bindingOf(const QComboBox* cb)
{
    // Not a Q_OBJECT class, so findChild cannot tell it apart from other children.
    for (QObject* child : cb->children())
        if (auto* b = dynamic_cast<ComboBinding*>(child))
            return b;
    return nullptr;
}

QString shownText(const QComboBox* cb) { return cb->currentIndex() >= 0 ? cb->currentText() : cb->placeholderText(); }

void showText(QComboBox* cb, const QString& text)
{
    // Keeps the index when items repeat: with "a", "b", "a" and index 2 chosen, findText would
    // give 0 and move the selection.
    if (cb->currentIndex() >= 0 && cb->currentText() == text)
        return;
    const int i = cb->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cb->setPlaceholderText(i >= 0 ? QString() : text);
    cb->setCurrentIndex(i);
}

class CheckValidator : public QValidator {
public:
    CheckValidator(QObject* parent, std::function<bool(const QString&)> f) : QValidator(parent), check(std::move(f)) {}

    State validate(QString& input, int&) const override
    {
        // Answers Invalid, not Intermediate, so that the line edit drops the keystroke instead of
        // keeping an unfinished text.
        return reportErrors("input check failed", Invalid, [&] { return check(input) ? Acceptable : Invalid; });
    }

private:
    std::function<bool(const QString&)> check;
};

// Shows the variable on `widget` now and at every later write, while the widget lives.
template <typename Var, typename Widget, typename Show>
void follow(Var& var, Widget* widget, Show show)
{
    show(widget, var.get());
    var.addBindingListener([guard = QPointer<Widget>(widget), &var, show] {
        if (guard)
            show(guard.data(), var.get());
    });
}

} // namespace

void bind(TextVar& var, QComboBox* cb)
{
    if (!cb)
        return;
    // One binding at most per combobox, so bindingOf has a single answer; deleting null does
    // nothing.
    delete bindingOf(cb);
    new ComboBinding(cb, var);
    showText(cb, var.get());
    QPointer<QComboBox> guard(cb);
    // Rebinding does not remove an earlier variable's listener, so each listener first checks that
    // its variable is still the bound one.
    var.addBindingListener([guard, &var] {
        if (guard && bindingOf(guard) && bindingOf(guard)->boundVar() == &var)
            showText(guard, var.get());
    });
    // activated comes from user choices and not from setCurrentIndex, so showText cannot start a
    // write.
    QObject::connect(cb, &QComboBox::activated, cb, [cb](int index) {
        if (ComboBinding* b = bindingOf(cb); b && b->boundVar())
            b->boundVar()->set(cb->itemText(index));
    });
}

bool current(QComboBox* cb, int index)
{
    if (!cb || index < 0 || index >= cb->count())
        return false;
    // Read before the index changes, since a slot reacting to that change may replace the items.
    const QString text = cb->itemText(index);
    cb->setPlaceholderText(QString());
    cb->setCurrentIndex(index);
    if (ComboBinding* b = bindingOf(cb); b && b->boundVar())
        b->boundVar()->set(text);
    return true;
}

void setValues(QComboBox* cb, const QStringList& values)
{
    if (!cb)
        return;
    // The text must be taken before clear(), which drops the selection it may come from.
    ComboBinding* b = bindingOf(cb);
    const QString text = b && b->boundVar() ? b->boundVar()->get() : shownText(cb);
    cb->clear();
    cb->addItems(values);
    // Qt may select the first item when an empty combobox is filled; start again from no
    // selection.
    cb->setCurrentIndex(-1);
    showText(cb, text);
}

void bind(TextVar& var, QLineEdit* edit)
{
    if (!edit)
        return;
    follow(var, edit, [](QLineEdit* e, const QString& text) {
        // Only when different, so the user's cursor stays where it is.
        if (e->text() != text)
            e->setText(text);
    });
    // textEdited is not emitted for setText, so showing a value does not write it again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [alive = var.lifetime(), v = &var](const QString& text) {
        if (!alive.expired())
            v->set(text);
    });
}

void bind(TextVar& var, QLabel* label)
{
    if (!label)
        return;
    follow(var, label, [](QLabel* l, const QString& text) { l->setText(text); });
}

void bind(BoolVar& var, QCheckBox* check)
{
    if (!check)
        return;
    follow(var, check, [](QCheckBox* c, bool on) { c->setChecked(on); });
    // clicked: user toggles only, so program writes never come back.
    QObject::connect(check, &QCheckBox::clicked, check, [alive = var.lifetime(), v = &var](bool checked) {
        if (!alive.expired())
            v->set(checked);
    });
}

QValidator* installValidator(QLineEdit* edit, std::function<bool(const QString&)> check)
{
    if (!edit || !check)
        return nullptr;
    auto* validator = new CheckValidator(edit, std::move(check));
    edit->setValidator(validator);
    return validator;
}

} // namespace vorn::gui
