/*
 * Swaps the plugin's imports for recorders that log each call's arguments and then pass the call
 * on to whatever they replaced. The records go to the PlatformRecorder made last, through the
 * file-scope `current`. Each constructor installs its hooks first and only then reads each hook's
 * original into a `next*` pointer, which the recorders call. The HeapAlloc failure counter and the
 * WinEvent hook table are also file-scope, so only one object of each kind can be counted on at a
 * time.
 */
#include "Recorders.h"

#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Set by the PlatformRecorder constructor and cleared by its destructor; every recorder writes
// through it, so the hooks must only fire while a recorder lives.
PlatformRecorder* current;

// Counts calls since the last FailAt; because it is incremented before the comparison, the first
// call is 1 and a `failHeapAllocAt` of 0 is never matched.
int heapAllocCalls;
int failHeapAllocAt;

using AttachFn = BOOL(WINAPI*)(DWORD, DWORD, BOOL);
using SetTextFn = BOOL(WINAPI*)(HWND, LPCWSTR);
using GetProcFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using DialogFn = INT_PTR(WINAPI*)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
using SendTimeoutFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);

// What each recorder replaced, called in turn: the function itself, or the
// stand-in of another watcher installed before (making calls fail, say).
AttachFn nextAttach;
SetTextFn nextSetText;
SendTimeoutFn nextSendTimeout;
GetProcFn nextGetProc;
DialogFn nextDialog;

BOOL WINAPI RecordAttach(DWORD thread, DWORD other, BOOL attach) {
    current->attachCalls.push_back({thread, other, attach});
    return nextAttach(thread, other, attach);
}

// Goes up to the root window first, so a control inside a dialog counts as inside it too.
bool InsideADialog(HWND window) { return IsDialogWindow(GetAncestor(window, GA_ROOT)); }

BOOL WINAPI RecordSetText(HWND window, LPCWSTR text) {
    // The dialog's own captions go through the same import.
    if (!InsideADialog(window)) current->setTitleCalls.emplace_back(window, text ? text : L"");
    return nextSetText(window, text);
}

LRESULT WINAPI RecordSendTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT flags, UINT timeout, PDWORD_PTR result) {
    // Only WM_SETTEXT sent outside a dialog is recorded, both as a title and as a bounded send
    // with its flags and timeout; every other message passes through unrecorded.
    if (message == WM_SETTEXT && !InsideADialog(window)) {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        current->setTitleCalls.emplace_back(window, text ? text : L"");
        current->boundedSends.push_back({window, flags, timeout});
    }
    return nextSendTimeout(window, message, wParam, lParam, flags, timeout, result);
}

FARPROC WINAPI RecordGetProc(HMODULE module, LPCSTR name) {
    // A name whose high word is zero is an ordinal passed as an integer rather than a string, so
    // it is recorded as "#ordinal" instead of being read. The three lookup vectors each get one
    // entry per call, so they stay index-aligned.
    current->procLookups.push_back(HIWORD(name) ? name : "#ordinal");
    current->procLookupModules.push_back(module);
    FARPROC result = nextGetProc(module, name);
    current->procResults.push_back(result);
    return result;
}

INT_PTR WINAPI RecordDialog(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc,
                            LPARAM param) {
    // Counted before any branch, so faked and refused dialogs count too; `onDialog` also runs for
    // fakes.
    ++current->dialogsRequested;
    if (current->onDialog) current->onDialog();
    if (current->fakeDialog) return current->fakeDialogResult;
    // With no driver running, nothing would close a real modal dialog, so a failure is recorded
    // and the dialog is never shown.
    if (DialogDriver::Running() == 0) {
        ADD_FAILURE() << "the plugin opened a dialog that no test expected";
        return IDCANCEL;
    }
    current->dialogResult = nextDialog(instance, name, owner, proc, param);
    MSG quit;
    // Removes at most one WM_QUIT from this thread's queue, after the dialog has returned.
    if (current->swallowQuit) PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return current->dialogResult;
}

LPVOID WINAPI MaybeFailingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    // Example: after FailAt(3), calls 1 and 2 are passed on, call 3 returns null, and call 4
    // onward are passed on again.
    if (++heapAllocCalls == failHeapAllocAt) return nullptr;
    return HeapAlloc(heap, flags, size);
}

// Maps each live hook handle to the process it listens to; `eventHooksSet` only ever grows.
std::map<HWINEVENTHOOK, DWORD> eventHooks;
int eventHooksSet;
using SetEventHookFn = HWINEVENTHOOK(WINAPI*)(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD,
                                              DWORD);
using UnhookEventFn = BOOL(WINAPI*)(HWINEVENTHOOK);
SetEventHookFn nextSetEventHook;
UnhookEventFn nextUnhookEvent;

HWINEVENTHOOK WINAPI RecordSetEventHook(DWORD min, DWORD max, HMODULE module, WINEVENTPROC proc,
                                        DWORD process, DWORD thread, DWORD flags) {
    // Only a non-null handle is recorded, so a failed SetWinEventHook leaves no entry.
    HWINEVENTHOOK hook = nextSetEventHook(min, max, module, proc, process, thread, flags);
    if (hook) {
        eventHooks[hook] = process;
        ++eventHooksSet;
    }
    return hook;
}

BOOL WINAPI RecordUnhookEvent(HWINEVENTHOOK hook) {
    const BOOL removed = nextUnhookEvent(hook);
    // A failed unhook leaves the hook listed as still in place.
    if (removed) eventHooks.erase(hook);
    return removed;
}

}  // namespace

EventHookRecorder::EventHookRecorder(HMODULE plugin)
    : set_(plugin, "SetWinEventHook", reinterpret_cast<void*>(RecordSetEventHook)),
      unhook_(plugin, "UnhookWinEvent", reinterpret_cast<void*>(RecordUnhookEvent)) {
    // Starts from an empty table and a zero count, since both are shared by every recorder.
    eventHooks.clear();
    eventHooksSet = 0;
    nextSetEventHook = reinterpret_cast<SetEventHookFn>(set_.original());
    nextUnhookEvent = reinterpret_cast<UnhookEventFn>(unhook_.original());
}

EventHookRecorder::~EventHookRecorder() = default;

std::vector<DWORD> EventHookRecorder::Heard() const {
    std::vector<DWORD> processes;
    for (const auto& hook : eventHooks) processes.push_back(hook.second);
    // The map is ordered by handle, so the list is sorted to make it independent of the handle
    // values.
    std::sort(processes.begin(), processes.end());
    return processes;
}

int EventHookRecorder::Set() const { return eventHooksSet; }

PlatformRecorder::PlatformRecorder(HMODULE plugin) {
    // Set before any hook is installed, so a recorder that fires at once already has somewhere to
    // write.
    current = this;
    attach_ = std::make_unique<ImportHook>(plugin, "AttachThreadInput",
                                           reinterpret_cast<void*>(RecordAttach));
    setText_ = std::make_unique<ImportHook>(plugin, "SetWindowTextW",
                                            reinterpret_cast<void*>(RecordSetText));
    sendTimeout_ = std::make_unique<ImportHook>(plugin, "SendMessageTimeoutW",
                                                reinterpret_cast<void*>(RecordSendTimeout));
    getProc_ = std::make_unique<ImportHook>(plugin, "GetProcAddress",
                                            reinterpret_cast<void*>(RecordGetProc));
    dialog_ = std::make_unique<ImportHook>(plugin, "DialogBoxParamW",
                                           reinterpret_cast<void*>(RecordDialog));
    // Read after all hooks are installed, so each points at what its own hook replaced.
    nextAttach = reinterpret_cast<AttachFn>(attach_->original());
    nextSetText = reinterpret_cast<SetTextFn>(setText_->original());
    nextSendTimeout = reinterpret_cast<SendTimeoutFn>(sendTimeout_->original());
    nextGetProc = reinterpret_cast<GetProcFn>(getProc_->original());
    nextDialog = reinterpret_cast<DialogFn>(dialog_->original());
}

PlatformRecorder::~PlatformRecorder() { current = nullptr; }

HeapAllocFailure::HeapAllocFailure(HMODULE module, int failAt)
    : hook_(module, "HeapAlloc", reinterpret_cast<void*>(MaybeFailingHeapAlloc)) {
    FailAt(failAt);
}

// Afterwards the counter fails nothing.
HeapAllocFailure::~HeapAllocFailure() { failHeapAllocAt = 0; }

void HeapAllocFailure::FailAt(int n) {
    // The count restarts as well, so `n` is counted from this call on.
    failHeapAllocAt = n;
    heapAllocCalls = 0;
}

int HeapAllocFailure::Calls() const { return heapAllocCalls; }
