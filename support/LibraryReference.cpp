#include "LibraryReference.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Between TTBEvent_Unload and the next Init: whether the host still holds
// the library is unknown.
bool hostMayHaveFreed;
// References kept because they were given up in that time.
int keptReferences;

}  // namespace

LibraryReference::LibraryReference() {
    HMODULE module = nullptr;
    // Any address inside the library names it; this one is ours for sure.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&keptReferences), &module)) {
        module_ = module;
    }
}

LibraryReference::~LibraryReference() {
    if (!module_) return;
    // Only with the host's reference known to stand may ours go: the code
    // that runs after this returns is the library's own.
    if (hostMayHaveFreed) {
        ++keptReferences;
    } else {
        FreeLibrary(module_);
    }
}

void NoteHostUnload() { hostMayHaveFreed = true; }

void NoteHostHoldsLibrary() {
    hostMayHaveFreed = false;
    for (; keptReferences > 0; --keptReferences) {
        FreeLibrary(reinterpret_cast<HMODULE>(&__ImageBase));
    }
}

void KeepLibraryForGood() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keptReferences), &module);
}
