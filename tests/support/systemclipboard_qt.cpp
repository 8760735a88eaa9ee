/*
 * Both functions use the clipboard of the running QGuiApplication, which must exist first.
 */
#include "support/systemclipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorn::test {

QImage clipboardImage() { return QGuiApplication::clipboard()->image(); }

void clearClipboard() { QGuiApplication::clipboard()->clear(); }

} // namespace vorn::test
