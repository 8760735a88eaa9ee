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

// Built once per installed handler: an exception it throws is printed as one line and
// the call gives an empty QVariant, so no exception reaches Qt's event loop.
Handler guarded(const QString& title, Handler func)
{
    // Spaced as diag::say spaces the registry's other lines.
    std::string context = "exception in handler \" " + title.toStdString() + " \"";
    return [handler = std::move(func), context = std::move(context)](const QVariantList& args) {
        return reportErrors(context, QVariant(), [&] { return handler(args); });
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
    _bind_funcs.emplace(title, guarded(title, func ? std::move(func) : Handler(defaultFunc)));
}

void EvtMgrBase::set_bind_event(const QString& title, Handler func)
{
    const auto it = _bind_funcs.find(title);
    if (it == _bind_funcs.end()) {
        missingFunc(title)({});
        return;
    }
    it->second = guarded(title, func ? std::move(func) : badFunc(title));
}

Handler EvtMgrBase::get_bind_func(const QString& title) const
{
    const auto it = _bind_funcs.find(title);
    return it == _bind_funcs.end() ? missingFunc(title) : it->second;
}

} // namespace vorn::gui
