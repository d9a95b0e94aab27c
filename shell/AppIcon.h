#pragma once
// The program's own icon, from the pictures built into it.

#include <QIcon>

// Every size the program carries; the drawn stand-in should the pictures be missing.
QIcon applicationIcon();
