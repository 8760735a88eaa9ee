#include "evtmgr.h"

#include "core/diag.h"

#include <exception>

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
    return [handler = it->second, name = title.toStdString()](const QVariantList& args) {
        try {
            return handler(args);
        } catch (const std::exception& e) {
            diag::say("exception in handler \"", name, "\":", e.what());
        } catch (...) {
            diag::say("exception in handler \"", name, "\"");
        }
        return QVariant();
    };
}

} // namespace vorn::gui
