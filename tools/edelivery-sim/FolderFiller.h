#pragma once
// Large folders for benchmarks: a folder filled with many messages of varied Polish subjects,
// senders and dates, some opened and some not, made the same way on every run.

#include "SimState.h"

// Adds count messages to the folder labelled label (a user folder named name, or after its
// label, is made when the mailbox has none), newest first after the messages already there.
// False with the reason when the request cannot be met. The caller holds the state's lock.
bool fillFolder(SimMailbox &mailbox, const QString &label, const QString &name, int count,
                QString *error);

// The upper bound of one fill: enough for any benchmark, and no typo eats the machine.
constexpr int maxFill = 100000;
