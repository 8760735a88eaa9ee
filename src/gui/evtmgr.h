#pragma once
// The window's event registry: named events mapped to handlers. Handlers take any
// arguments and hand their result back to whoever raised the event (the keystroke
// checks answer with a boolean).

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <map>

namespace vorn::gui {

// An empty function is "not callable".
using Handler = std::function<QVariant(const QVariantList& args)>;

class EvtMgrBase {
public:
    EvtMgrBase();
    virtual ~EvtMgrBase() = default;
    EvtMgrBase(const EvtMgrBase&) = delete;
    EvtMgrBase& operator=(const EvtMgrBase&) = delete;

    void init_bind_events();

    // A name already registered keeps its handler; an empty func means the default one.
    void register_bind_event(const QString& title, Handler func = {});

    // Replaces the handler of a registered name; never creates an entry.
    void set_bind_event(const QString& title, Handler func);

    // The handler under title, or one that reports the missing name when called.
    // What it returns is guarded: an exception thrown by the installed handler is
    // printed as one line and the call gives an empty QVariant, so no exception
    // reaches Qt's event loop.
    Handler get_bind_func(const QString& title) const;

private:
    // The handlers as installed, each already wrapped in its guard.
    std::map<QString, Handler> _bind_funcs;
};

} // namespace vorn::gui
