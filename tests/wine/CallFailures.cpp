#include "CallFailures.h"

#include "ImportHooks.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

// The functions that take the host's text form, and the window-data ones
// that the 64-bit headers name apart.
#ifdef _WIN64
#define HOST_FORM_CALLS(X)                                        \
    X(CreateFileW, INVALID_HANDLE_VALUE, ERROR_SHARING_VIOLATION) \
    X(GetFileVersionInfoSizeW, 0, ERROR_RESOURCE_TYPE_NOT_FOUND)  \
    X(GetFileVersionInfoW, FALSE, ERROR_RESOURCE_TYPE_NOT_FOUND)  \
    X(VerQueryValueW, FALSE, ERROR_RESOURCE_TYPE_NOT_FOUND)       \
    X(SetWindowLongPtrW, 0, ERROR_INVALID_WINDOW_HANDLE)          \
    X(GetWindowLongPtrW, 0, ERROR_INVALID_WINDOW_HANDLE)
#define BY_NAME_CALLS(X) X(GetFileVersionInfoSizeW) X(GetFileVersionInfoW) X(VerQueryValueW)
#else
// 32-bit builds list the A forms of the file and version functions, the Long rather than LongPtr
// window-data functions, and WideCharToMultiByte, which the 64-bit list leaves out.
#define HOST_FORM_CALLS(X)                                        \
    X(CreateFileA, INVALID_HANDLE_VALUE, ERROR_SHARING_VIOLATION) \
    X(GetFileVersionInfoSizeA, 0, ERROR_RESOURCE_TYPE_NOT_FOUND)  \
    X(GetFileVersionInfoA, FALSE, ERROR_RESOURCE_TYPE_NOT_FOUND)  \
    X(VerQueryValueA, FALSE, ERROR_RESOURCE_TYPE_NOT_FOUND)       \
    X(SetWindowLongW, 0, ERROR_INVALID_WINDOW_HANDLE)             \
    X(GetWindowLongW, 0, ERROR_INVALID_WINDOW_HANDLE)             \
    X(WideCharToMultiByte, 0, ERROR_INSUFFICIENT_BUFFER)
#define BY_NAME_CALLS(X) X(GetFileVersionInfoSizeA) X(GetFileVersionInfoA) X(VerQueryValueA)
#endif

// Each failable function: its failure value and the last error it leaves.
#define FAILABLE_CALLS(X)                                             \
    HOST_FORM_CALLS(X)                                                \
    X(GetFileSizeEx, FALSE, ERROR_INVALID_HANDLE)                     \
    X(ReadFile, FALSE, ERROR_LOCK_VIOLATION)                          \
    X(CloseHandle, FALSE, ERROR_INVALID_HANDLE)                       \
    X(GetModuleHandleA, nullptr, ERROR_MOD_NOT_FOUND)                 \
    X(GetModuleHandleExW, FALSE, ERROR_MOD_NOT_FOUND)                 \
    X(GetProcAddress, nullptr, ERROR_PROC_NOT_FOUND)                  \
    X(LoadLibraryW, nullptr, ERROR_MOD_NOT_FOUND)                     \
    X(LoadLibraryA, nullptr, ERROR_MOD_NOT_FOUND)                     \
    X(GetSystemDirectoryW, 0, ERROR_NOT_ENOUGH_MEMORY)                \
    X(GetProcessHeap, nullptr, ERROR_NOT_ENOUGH_MEMORY)               \
    X(HeapCreate, nullptr, ERROR_NOT_ENOUGH_MEMORY)                   \
    X(HeapAlloc, nullptr, ERROR_NOT_ENOUGH_MEMORY)                    \
    X(SetThreadDpiAwarenessContext, nullptr, ERROR_INVALID_PARAMETER) \
    X(AttachThreadInput, FALSE, ERROR_INVALID_PARAMETER)              \
    X(GetForegroundWindow, nullptr, ERROR_ACCESS_DENIED)              \
    X(GetWindowThreadProcessId, 0, ERROR_INVALID_WINDOW_HANDLE)       \
    X(GetWindowTextW, 0, ERROR_INVALID_WINDOW_HANDLE)                 \
    X(InternalGetWindowText, 0, ERROR_INVALID_WINDOW_HANDLE)          \
    X(SendMessageTimeoutW, 0, ERROR_TIMEOUT)                          \
    X(DialogBoxParamW, -1, ERROR_NOT_ENOUGH_MEMORY)                   \
    X(EnumThreadWindows, FALSE, ERROR_NOT_ENOUGH_MEMORY)              \
    X(SetWindowsHookExW, nullptr, ERROR_NOT_ENOUGH_MEMORY)            \
    X(UnhookWindowsHookEx, FALSE, ERROR_INVALID_HOOK_HANDLE)          \
    X(SetWindowTextW, FALSE, ERROR_INVALID_WINDOW_HANDLE)             \
    X(SetDlgItemTextW, FALSE, ERROR_CONTROL_ID_NOT_FOUND)             \
    X(GetDlgItemTextW, 0, ERROR_INVALID_WINDOW_HANDLE)                \
    X(GetDlgItem, nullptr, ERROR_CONTROL_ID_NOT_FOUND)                \
    X(LoadStringW, 0, ERROR_RESOURCE_NAME_NOT_FOUND)                  \
    X(MonitorFromWindow, nullptr, ERROR_INVALID_WINDOW_HANDLE)        \
    X(GetMonitorInfoW, FALSE, ERROR_INVALID_MONITOR_HANDLE)           \
    X(SystemParametersInfoW, FALSE, ERROR_INVALID_PARAMETER)          \
    X(GetWindowRect, FALSE, ERROR_INVALID_WINDOW_HANDLE)              \
    X(SetWindowPos, FALSE, ERROR_INVALID_WINDOW_HANDLE)               \
    X(SetForegroundWindow, FALSE, ERROR_ACCESS_DENIED)                \
    X(SetFocus, nullptr, ERROR_ACCESS_DENIED)                         \
    X(EndDialog, FALSE, ERROR_INVALID_WINDOW_HANDLE)                  \
    X(SetTimer, 0, ERROR_NOT_ENOUGH_MEMORY)                           \
    X(KillTimer, FALSE, ERROR_INVALID_PARAMETER)                      \
    X(SetWinEventHook, nullptr, ERROR_NOT_ENOUGH_MEMORY)              \
    X(UnhookWinEvent, FALSE, ERROR_INVALID_HANDLE)                    \
    X(MultiByteToWideChar, 0, ERROR_NO_UNICODE_TRANSLATION)           \
    X(CharUpperBuffW, 0, ERROR_INVALID_PARAMETER)                     \
    X(EnumWindows, FALSE, ERROR_NOT_ENOUGH_MEMORY)                    \
    X(GetClassNameW, 0, ERROR_INVALID_WINDOW_HANDLE)                  \
    X(GetWindow, nullptr, ERROR_INVALID_WINDOW_HANDLE)                \
    X(OpenProcess, nullptr, ERROR_ACCESS_DENIED)                      \
    X(QueryFullProcessImageNameW, FALSE, ERROR_ACCESS_DENIED)         \
    X(WaitForSingleObject, WAIT_FAILED, ERROR_INVALID_HANDLE)

// Each listed function's Id is its position in FAILABLE_CALLS; IdCount is their number and bounds
// the search in FailFirst.
enum Id {
#define AS_ID(name, value, error) Id_##name,
    FAILABLE_CALLS(AS_ID)
#undef AS_ID
        IdCount
};

// Indexed by Id, since it expands the same list in the same order; Failed and Failable read names
// from it.
const char* const Names[] = {
#define AS_NAME(name, value, error) #name,
    FAILABLE_CALLS(AS_NAME)
#undef AS_NAME
};

int calls;
// The count at which a call fails when no function is named; 0 never matches, because the count is
// at least 1 when compared.
int failAt;
int failId = -1;  // FailFirst's function, or -1
// Id of the function that has failed since the last FailAt, or -1; when a function is named it
// also keeps a second call of it from failing.
int failed = -1;
bool counting;

// In FailFirst mode only the first call whose id is failId fails, and later ones pass because
// failed is then set; otherwise the call that brings the count to failAt fails, so after FailAt(3)
// the third counted call fails whichever function it is. Calls are counted in both modes.
bool TakeTurn(int id) {
    if (!counting) return false;
    ++calls;
    if (failId >= 0 ? (id != failId || failed >= 0) : calls != failAt) return false;
    failed = id;
    return true;
}

// A nullptr entry gives a value-initialised R, a null pointer or 0; a pointer return such as
// HANDLE takes INVALID_HANDLE_VALUE by reinterpret_cast; numbers such as FALSE, -1 or WAIT_FAILED
// are static_cast.
template <typename R, typename V>
R FailureValue(V value) {
    if constexpr (std::is_same_v<V, std::nullptr_t>) {
        return R();
    } else if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(value);
    } else {
        return static_cast<R>(value);
    }
}

// The stand-in for one function: it runs the function it replaced, or fails
// in its place. Typed as the function, so the stack is left as it would.
template <int N, typename Fn>
struct Failable;
// Specialised on the function's pointer type, so Call has exactly its parameters, return type and
// calling convention; the Id in N gives each listed function its own next, failure and error even
// when two share one type.
template <int N, typename R, typename... A>
struct Failable<N, R(WINAPI*)(A...)> {
    // The real function's address, set by StandIn or ObtainThroughStandIn before Call is handed to
    // the plugin.
    static inline R(WINAPI* next)(A...) = nullptr;
    static inline R failure;
    static inline DWORD error;
    static R WINAPI Call(A... args) {
        // A failing call never reaches the real function, so only the result and the last error
        // show the failure.
        if (TakeTurn(N)) {
            SetLastError(error);
            return failure;
        }
        return next(args...);
    }
};

#define AS_TYPE(name, value, error) using Failable_##name = Failable<Id_##name, decltype(&::name)>;
FAILABLE_CALLS(AS_TYPE)
#undef AS_TYPE

// Only the switch to per-monitor awareness is made to fail: putting back a
// context the same function returned cannot fail (and the plugin passes the
// constants only when switching).
DPI_AWARENESS_CONTEXT WINAPI SwitchToPerMonitorStandIn(DPI_AWARENESS_CONTEXT context) {
    // Any other context, such as one returned earlier being put back, goes to the real function
    // uncounted, so it neither fails nor moves the count.
    const bool switching = context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ||
                           context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
    if (switching) return Failable_SetThreadDpiAwarenessContext::Call(context);
    return Failable_SetThreadDpiAwarenessContext::next(context);
}

// Functions the plugin obtains by name are handed out through their
// stand-ins.
FARPROC WINAPI ObtainThroughStandIn(HMODULE module, LPCSTR name) {
    FARPROC found = Failable_GetProcAddress::Call(module, name);
    // A name whose high word is zero is an ordinal, not a string, and must not reach strcmp; a
    // failed lookup is returned as it is.
    if (!found || !HIWORD(name)) return found;
#define BY_NAME(function)                                                                          \
    if (std::strcmp(name, #function) == 0) {                                                       \
        Failable_##function::next =                                                                \
            reinterpret_cast<decltype(Failable_##function::next)>(reinterpret_cast<void*>(found)); \
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(Failable_##function::Call));      \
    }
    BY_NAME_CALLS(BY_NAME)
#undef BY_NAME
    if (std::strcmp(name, "SetThreadDpiAwarenessContext") == 0) {
        Failable_SetThreadDpiAwarenessContext::next =
            reinterpret_cast<decltype(Failable_SetThreadDpiAwarenessContext::next)>(
                reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(SwitchToPerMonitorStandIn));
    }
    // Any other name gets the real address and is never counted.
    return found;
}

// Sets up every stand-in's failure and returns the one for `function`, with
// the address it replaces in `next`; null for a function not listed.
void* StandIn(const std::string& function, void* next) {
#define MATCH(name, value, error)                                                        \
    if (function == #name) {                                                             \
        Failable_##name::next = reinterpret_cast<decltype(Failable_##name::next)>(next); \
        return reinterpret_cast<void*>(Failable_##name::Call);                           \
    }
    // An import not in FAILABLE_CALLS falls through to null and keeps its real address.
    FAILABLE_CALLS(MATCH)
#undef MATCH
    return nullptr;
}

void SetFailures() {
#define SET(name, value, lastError)                                                     \
    Failable_##name::failure = FailureValue<decltype(Failable_##name::failure)>(value); \
    Failable_##name::error = lastError;
    FAILABLE_CALLS(SET)
#undef SET
}

}  // namespace

// Sets the failures, starts counting with nothing set to fail, then walks the plugin's import
// slots.
CallFailures::CallFailures(HMODULE plugin) {
    SetFailures();
    FailAt(0);
    for (const ImportSlot& slot : ListImports(plugin)) {
        void* next = *slot.slot;
        // For GetProcAddress, StandIn only records next, its result dropped by the comma, and the
        // slot gets ObtainThroughStandIn so lookups by name are wrapped.
        void* standIn =
            slot.function == "GetProcAddress"
                ? (StandIn("GetProcAddress", next), reinterpret_cast<void*>(ObtainThroughStandIn))
                : StandIn(slot.function, next);
        // Unlisted imports are left alone and not recorded.
        if (!standIn) continue;
        // Recorded before the write, so the destructor restores every slot that was changed.
        patched_.emplace_back(slot.slot, next);
        WriteSlot(slot.slot, standIn);
    }
}

CallFailures::~CallFailures() {
    // Stopped first, so calls made while slots are restored are neither counted nor failed.
    Stop();
    // Restoring in reverse means a slot recorded twice ends with the address it held before its
    // first patch.
    for (auto it = patched_.rbegin(); it != patched_.rend(); ++it) WriteSlot(it->first, it->second);
}

// Resets the count, drops any named function and earlier failure, and turns counting on; FailAt(0)
// counts without failing anything.
void CallFailures::FailAt(int n) {
    calls = 0;
    failAt = n;
    failId = -1;
    failed = -1;
    counting = true;
}

// A name not in this build's list, such as an A form on a 64-bit build, throws invalid_argument
// and leaves counting on with nothing set to fail.
void CallFailures::FailFirst(const char* function) {
    FailAt(0);
    for (int id = 0; id < IdCount; ++id) {
        if (std::strcmp(Names[id], function) == 0) failId = id;
    }
    if (failId < 0) throw std::invalid_argument(std::string("not failable: ") + function);
}

void CallFailures::Stop() { counting = false; }

// Keeps calls, failAt and failId as Stop left them, so a FailAt(n) target still counts on from
// where it was.
void CallFailures::Resume() { counting = true; }

int CallFailures::Calls() const { return calls; }

// The name is a string literal from Names, so the pointer stays valid.
const char* CallFailures::Failed() const { return failed >= 0 ? Names[failed] : nullptr; }

// In Id order, the order of FAILABLE_CALLS for this build.
std::vector<std::string> CallFailures::Failable() { return {std::begin(Names), std::end(Names)}; }

// Nothing in this file reads the table; an import passes through simply by being absent from
// FAILABLE_CALLS.
const std::vector<std::pair<std::string, std::string>>& CallFailures::PassThrough() {
    // Built once, on first call; the msvcrt.dll entry names a whole library rather than one
    // function.
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"GetCurrentThreadId", "cannot fail"},
        {"GetCurrentProcessId", "cannot fail"},
        {"GetCurrentProcess", "a constant pseudo-handle; cannot fail"},
        {"GetLastError", "cannot fail"},
        {"SetLastError", "no result"},
        {"GetTickCount", "cannot fail"},
        {"GetSystemTimeAsFileTime", "cannot fail; seeds the stack guard at load"},
        {"QueryPerformanceCounter", "never fails since Windows XP; seeds the stack guard at load"},
        {"IsDBCSLeadByte", "its false is an answer"},
        {"IsProcessorFeaturePresent", "its false is an answer; the run-time's"},
        {"IsHungAppWindow", "its false is an answer"},
        {"IsWindow", "its false is an answer"},
        {"IsWindowEnabled", "its false is an answer"},
        {"IsWindowVisible", "its false is an answer"},
        {"EnableWindow", "returns the former state, not success"},
        {"SendMessageW", "the result is the message's own; no failure value"},
        {"HeapFree", "a failure can only leave the block in place"},
        {"HeapDestroy", "at unload only; a failure can only leave the heap in place"},
        {"RegisterWindowMessageA", "called at load only, outside the scenarios (the load test)"},
        {"DisableThreadLibraryCalls", "called at load only; its failure changes nothing"},
        {"FreeLibrary", "a failure can only leave the library loaded"},
        {"PeekMessageW", "its false is an answer: no quit is waiting"},
        {"PostQuitMessage", "no result"},
        {"CallNextHookEx", "the result is the next hook's own; no failure value"},
        {"Sleep", "no result"},
        {"TerminateProcess", "only on a smashed stack, where the process ends"},
        {"InitializeCriticalSection", "no result; the run-time's"},
        {"EnterCriticalSection", "no result; the run-time's"},
        {"LeaveCriticalSection", "no result; the run-time's"},
        {"DeleteCriticalSection", "no result; the run-time's"},
        {"TlsGetValue", "the run-time's thread data; not the plugin's own"},
        {"VirtualProtect", "the run-time's relocation at load"},
        {"VirtualQuery", "the run-time's relocation at load"},
        {"msvcrt.dll",
         "the C run-time: string and memory copies that cannot fail, and the "
         "run-time's own start-up and exit lists"},
    };
    return table;
}
