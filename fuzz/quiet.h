#pragma once
// Keeps a fuzzing run's output to libFuzzer's own lines: the program's diagnostics and
// Qt's warnings are dropped. A Qt fatal message still aborts after the handler returns,
// so it is reported as a crash.

#include "core/diag.h"

#include <QtGlobal>

namespace vorn::fuzz {

inline void quiet()
{
    diag::setSink([](std::string_view) {});
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace vorn::fuzz
