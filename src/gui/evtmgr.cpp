#include "evtmgr.h"

#include "core/diag.h"
#include "gui/reporterrors.h"

#include <string>
#include <utility>

namespace vorn::gui {
namespace {

QVariant defaultFunc(const QVariantList&)
{
    diag::say("default func");
    return {};
}

Handler badFunc(const QString& title)
{
    return [name = title.toStdString()](const QVariantList&) {
        diag::say("error set\"", name, "\"func");
        return QVariant();
    };
}

Handler missingFunc(const QString& title)
{
    return [name = title.toStdString()](const QVariantList&) {
        diag::say("event:\"", name, "\"not exists!");
        return QVariant();
    };
}

} // namespace

EvtMgrBase::EvtMgrBase() { init_bind_events(); }

void EvtMgrBase::init_bind_events() { _bind_funcs.clear(); }

void EvtMgrBase::register_bind_event(const QString& title, Handler func)
{
    if (_bind_funcs.contains(title)) {
        diag::say("event:\"", title.toStdString(), "\"has been exists!");
        return;
    }
    _bind_funcs.emplace(title, func ? std::move(func) : Handler(defaultFunc));
}

void EvtMgrBase::set_bind_event(const QString& title, Handler func)
{
    const auto it = _bind_funcs.find(title);
    if (it == _bind_funcs.end()) {
        missingFunc(title)({});
        return;
    }
    it->second = func ? std::move(func) : badFunc(title);
}

Handler EvtMgrBase::get_bind_func(const QString& title) const
{
    const auto it = _bind_funcs.find(title);
    if (it == _bind_funcs.end())
        return missingFunc(title);
    // Spaced as diag::say spaces the registry's other lines.
    std::string prefix = "exception in handler \" " + title.toStdString() + " \"";
    return [handler = it->second, context = std::move(prefix)](const QVariantList& args) {
        return reportErrors(context, QVariant(), [&] { return handler(args); });
    };
}

} // namespace vorn::gui
