#pragma once
// The program's synchronous waits (service calls, the clock request at start) keep the event
// loop running, so that the window repaints and the network progresses. While one runs the
// application is marked busy: the wait cursor shows, and user input is refused instead of
// starting a second action inside the first. Closing a window still gets through, so that a
// user can always end the program.

#include <functional>

namespace BusyWait {

// Nestable; every begin() needs its end().
void begin();
void end();
bool active();

// Marks the application busy for the life of the object.
class Scope
{
public:
    Scope() { begin(); }
    ~Scope() { end(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Processes events, marked busy, until done() is true. done() is asked after each batch of
// events, so it must become true through an event (a reply, a timer, a close).
void waitUntil(const std::function<bool()> &done);

// How many user input events were refused since the program started (for tests and
// diagnostics).
int refusedCount();

} // namespace BusyWait
