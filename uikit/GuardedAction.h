#pragma once
// Errors are handled where an action is connected. A slot wrapped by guarded() runs as it
// would unwrapped; an error that escapes it is shown as the default error box and the program
// goes on. Qt's event dispatch cannot carry an exception, so none may reach it.
//
//   connect(button, &QAction::triggered, this, guarded([this] { saveClick(); }));

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Where an escaped error is shown. Until the application sets its own, the standard error box
// captioned with the program's title.
void setEscapedErrorBox(std::function<void(const QString &message)> show);

// Shows the error in flight; call it inside a catch. The text is the error's own (the
// program's errors carry the text the user sees), "Nieznany błąd." for anything else.
void showEscapedError(std::exception_ptr error);

// Runs action, showing any error that escapes it.
void runGuarded(const std::function<void()> &action);

namespace guarded_detail {
// A function template of its own: the call without arguments must depend on the arguments'
// types, or a compiler may check it for a slot that needs them.
template <typename Slot, typename... Args> void call(const Slot &slot, Args &&...args)
{
    if constexpr (std::is_invocable_v<const Slot &, Args...>)
        std::invoke(slot, std::forward<Args>(args)...);
    else
        std::invoke(slot);
}
} // namespace guarded_detail

// The slot with its escaping errors shown. It receives the signal's arguments when it takes
// them, and none otherwise.
template <typename Slot> auto guarded(Slot slot)
{
    // Callable only with arguments the slot can take (all of them, or none), so that Qt's
    // count of a functor's arguments finds the right one.
    return [slot = std::move(slot)](auto &&...args)
               -> void requires(std::is_invocable_v<const Slot &, decltype(args)...> ||
                                std::is_invocable_v<const Slot &>)
    {
        try {
            guarded_detail::call(slot, std::forward<decltype(args)>(args)...);
        } catch (...) {
            showEscapedError(std::current_exception());
        }
    };
}
