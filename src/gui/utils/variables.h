#pragma once
// Observable variables: set() stores the value and then calls every listener
// synchronously, every time, even when the value is unchanged. Widgets are bound to
// them (binding.h) and the window's events are raised from the listeners.

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vorn::gui {

template <typename T>
class Variable {
public:
    using Listener = std::function<void()>;

    explicit Variable(T initial = T{}) : value_(std::move(initial)) {}
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    const T& get() const { return value_; }

    void set(T value)
    {
        value_ = std::move(value);
        // Listeners may add listeners (a binding made inside a handler); iterate by index.
        // Bound controls show the new value before any handler runs, so a handler that
        // reads a control (a combobox's index) sees the value just written.
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            bindings_[i]();
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            listeners_[i]();
    }

    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

    // For bindings (binding.h): run before every ordinary listener.
    void addBindingListener(Listener listener) { bindings_.push_back(std::move(listener)); }

    // Expires when the variable is destroyed; lets a control's signal outlive it safely.
    std::weak_ptr<void> lifetime() const { return alive_; }

private:
    T value_;
    std::vector<Listener> bindings_;
    std::vector<Listener> listeners_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

using TextVar = Variable<QString>;
using BoolVar = Variable<bool>;

} // namespace vorn::gui
