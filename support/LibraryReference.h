// Keeping this library mapped while the host's own code may run inside a
// call of ours: the title dialog's loop dispatches the host's messages, and
// with them its reload or its exit (TTBEvent_Unload, then FreeLibrary). A
// frame of ours left to return into an unmapped library would crash the host.
#pragma once

#include <windows.h>

// A counted reference to this library for the life of the object. It is
// given back when the object goes, unless the host has announced an unload
// since (NoteHostUnload): the host's own reference may be gone by then, ours
// the last, and the code we return through would be unmapped. Such a
// reference is kept until the host initialises the plugin again.
class LibraryReference {
public:
    LibraryReference();
    ~LibraryReference();
    LibraryReference(const LibraryReference&) = delete;
    LibraryReference& operator=(const LibraryReference&) = delete;

    // False when no reference could be taken: then nothing that may run the
    // host's code should be started.
    bool Held() const { return module_ != nullptr; }

private:
    HMODULE module_ = nullptr;
};

// TTBEvent_Unload: the host may free the library at any moment from now on.
void NoteHostUnload();
// TTBEvent_Init, which the host makes only on a library it holds: the
// references kept since an unload are given back (the library then stays
// for as long as the host holds it, no longer).
void NoteHostHoldsLibrary();
// For something left behind that calls into the library (a hook that could
// not be removed): the library then stays until the process ends.
void KeepLibraryForGood();
