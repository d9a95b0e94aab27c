#pragma once
// Ownership of GMime objects: every object GMime hands out carries one reference that we
// must drop, and every container takes its own reference to what is added to it, so one
// owning pointer per object we create is all the bookkeeping there is.

#include <gmime/gmime.h>

#include <memory>

struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <typename T> using GMimePtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter
{
    void operator()(gpointer p) const { g_free(p); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// GMime keeps global tables; they are set up once for the whole process.
void ensureGMimeInitialised();
