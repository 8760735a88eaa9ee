#pragma once
// Two-way binding of observable variables (variables.h) to controls, and the keystroke
// check of entries.
//
// A user edit writes the variable once (and so raises its event); a program write
// (var.set) updates the control and writes nothing back. The control shows the value
// before the variable's ordinary listeners run. The variable must outlive the binding's
// listener calls; a control that outlives its variable stops writing to it.

#include "gui/utils/variables.h"

#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QValidator;

namespace vorn::gui {

// The combobox shows the variable's text. A choice by the user, also of the item already
// chosen, writes the variable. A text that is not among the items is shown as the
// combobox's placeholder (index -1). Only non-editable comboboxes are bound.
void bind(TextVar& var, QComboBox* cb);
// Selects item `index` and writes the bound variable, every time, even for the item
// already selected (Tk's current(i)). False, changing nothing, for an index out of range.
bool current(QComboBox* cb, int index);
// Replaces the items (Tk's cb['values'] = ...). The shown text stays as it was: the
// bound variable's text, or the previous text when unbound. Writes no variable.
void setValues(QComboBox* cb, const QStringList& values);

// A user edit (typing, pasting, deleting, undo) writes the variable once per change.
void bind(TextVar& var, QLineEdit* edit);
void bind(TextVar& var, QLabel* label);
// A toggle by the user (mouse or keyboard) writes the variable.
void bind(BoolVar& var, QCheckBox* check);

// Checks every user edit of `edit` with the whole text it would hold; a false answer
// refuses the edit and the field keeps its text. Program writes (setText) are not checked.
// A check that throws refuses the edit and prints one line. The validator belongs to
// the edit; an empty function is ignored (nullptr).
QValidator* installValidator(QLineEdit* edit, std::function<bool(const QString&)> check);

} // namespace vorn::gui
