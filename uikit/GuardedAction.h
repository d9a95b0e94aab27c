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

// The slot with its escaping errors shown. It receives the signal's arguments when it takes
// them, and none otherwise.
template <typename Slot> auto guarded(Slot slot)
{
    return [slot = std::move(slot)](auto &&...args) -> void {
        try {
            if constexpr (std::is_invocable_v<Slot &, decltype(args)...>)
                std::invoke(slot, std::forward<decltype(args)>(args)...);
            else
                std::invoke(slot);
        } catch (...) {
            showEscapedError(std::current_exception());
        }
    };
}
