#include "QueryDialog.h"

#include "DpiAwareness.h"
#include "LibraryReference.h"
#include "Placement.h"
#include "QueryDialogIds.h"

#include <cwchar>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// Makes the dialog modal to its thread, as the host's own modal dialogs are:
// every other visible, enabled top-level window of the thread is disabled
// while it is open, so that the host's windows cannot be used under it (its
// tray icon still can: see CancelOpenQueries). Exactly those are enabled
// again, before the dialog goes, so that the host, not another program,
// takes the activation back. Hidden windows (the thread's input-method
// window among them) are left alone.
class ThreadWindowsDisabled {
public:
    ThreadWindowsDisabled() {
        // False also when the thread has no window: only an error set means
        // the windows could not be listed.
        SetLastError(ERROR_SUCCESS);
        listed_ =
            EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this)) ||
            GetLastError() == ERROR_SUCCESS;
    }
    ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
    ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;
    ~ThreadWindowsDisabled() { Enable(); }

    // False when the thread's windows could not be listed: a dialog then
    // would not be modal.
    bool Listed() const { return listed_; }

    // The windows taken are enabled, or disabled again while the dialog is
    // still open.
    void Enable() { SetAll(TRUE); }
    void Disable() { SetAll(FALSE); }

private:
    static BOOL CALLBACK Collect(HWND window, LPARAM self) {
        auto& disabled = *reinterpret_cast<ThreadWindowsDisabled*>(self);
        if (disabled.count_ == MaxWindows) return FALSE;
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
            EnableWindow(window, FALSE);
            disabled.windows_[disabled.count_++] = window;
        }
        return TRUE;
    }

    void SetAll(BOOL enable) {
        if (enabled_ == (enable != FALSE)) return;
        enabled_ = enable != FALSE;
        for (int i = count_; i > 0; --i) {
            if (IsWindow(windows_[i - 1])) EnableWindow(windows_[i - 1], enable);
        }
    }

    // A host has a handful of top-level windows; a fixed table needs no
    // allocation that could fail.
    static constexpr int MaxWindows = 256;
    HWND windows_[MaxWindows];
    int count_ = 0;
    bool enabled_ = false;
    bool listed_ = false;
};

struct QueryState {
    const wchar_t* caption;
    const wchar_t* prompt;
    const wchar_t* initialText;
    HWND placeNear;
    ThreadWindowsDisabled* modal;
    QueryState* outer = nullptr;  // the dialog open beneath this one, if any
    HWND dialog = nullptr;        // from WM_INITDIALOG on
    // Ended by its own buttons or by the host's unload. A loop that ends
    // otherwise (on WM_QUIT, say) still returns the dialog manager's default
    // result, IDOK: only `confirmed` says OK was pressed.
    bool ended = false;
    bool confirmed = false;  // OK, with the field's text in confirmedText
    bool quitTaken = false;  // a WM_QUIT was taken from the queue while it was open
    WPARAM quitCode = 0;
    wchar_t confirmedText[QueryTextLimit + 1] = {};
};

// The open dialogs, innermost first, linked through their states on the
// stack, so that the host's unload can end them all. Everything runs on the
// host's thread, where dialogs open and close strictly nested.
QueryState* innermostQuery;

// Makes a dialog's state the innermost open one for the object's life.
class OpenQuery {
public:
    explicit OpenQuery(QueryState& state) : state_(state) {
        state.outer = innermostQuery;
        innermostQuery = &state;
    }
    ~OpenQuery() { innermostQuery = state_.outer; }
    OpenQuery(const OpenQuery&) = delete;
    OpenQuery& operator=(const OpenQuery&) = delete;

private:
    QueryState& state_;
};

// Notes a WM_QUIT taken from this thread's queue for the innermost open
// dialog: a quit that ends a dialog's loop must still reach the host's own
// loop, or the host would never exit.
class QuitWatch {
public:
    QuitWatch()
        : hook_(SetWindowsHookExW(WH_GETMESSAGE, NoteQuit, nullptr, GetCurrentThreadId())) {}
    ~QuitWatch() {
        // A hook left in place would go on calling into this library.
        if (hook_ && !UnhookWindowsHookEx(hook_)) KeepLibraryForGood();
    }
    QuitWatch(const QuitWatch&) = delete;
    QuitWatch& operator=(const QuitWatch&) = delete;

private:
    static LRESULT CALLBACK NoteQuit(int code, WPARAM removal, LPARAM message) {
        const auto* taken = reinterpret_cast<const MSG*>(message);
        if (code == HC_ACTION && removal == PM_REMOVE && taken->message == WM_QUIT &&
            innermostQuery) {
            innermostQuery->quitTaken = true;
            innermostQuery->quitCode = taken->wParam;
        }
        return CallNextHookEx(nullptr, code, removal, message);
    }

    HHOOK hook_;
};

// The dialog manager posts a WM_QUIT that ended its loop again; should it
// not have, the quit is posted here, for the loop beneath.
void PassOnQuit(WPARAM code) {
    MSG pending;
    if (!PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
        PostQuitMessage(static_cast<int>(code));
    }
}

void SetCaptionFromStringTable(HWND dialog, int control, UINT stringId) {
    wchar_t caption[64];
    if (LoadStringW(ThisModule(), stringId, caption, ARRAYSIZE(caption)) > 0) {
        SetDlgItemTextW(dialog, control, caption);
    }
}

void CentreOnMonitorOf(HWND dialog, HWND placeNear) {
    RECT work;
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor =
        MonitorFromWindow(IsWindow(placeNear) ? placeNear : nullptr, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        work = info.rcWork;
    } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        return;
    }

    RECT box;
    if (!GetWindowRect(dialog, &box)) return;
    const ScreenPoint at = CentredIn({work.left, work.top, work.right, work.bottom},
                                     box.right - box.left, box.bottom - box.top);
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Null when the window data could not be kept or read: the dialog then ends
// as cancelled rather than acting on a state it does not have.
QueryState* StateOf(HWND dialog) {
    return reinterpret_cast<QueryState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The host's windows come back before the dialog goes, so that the host
// takes the activation; if the dialog cannot be ended, they are disabled
// again, for it is still open and modal. Without its state the dialog ends
// all the same; the windows come back when InputQuery returns.
bool EndQuery(HWND dialog, QueryState* state, INT_PTR result) {
    if (state) state->modal->Enable();
    if (EndDialog(dialog, result)) {
        if (state) state->ended = true;
        return true;
    }
    if (state) state->modal->Disable();
    return false;
}

INT_PTR CALLBACK QueryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* state = reinterpret_cast<QueryState*>(lParam);
        state->dialog = dialog;
        SetLastError(ERROR_SUCCESS);  // the previous value, 0, is no failure by itself
        if (!SetWindowLongPtrW(dialog, DWLP_USER, lParam) && GetLastError() != ERROR_SUCCESS) {
            EndQuery(dialog, state, IDCANCEL);
            return TRUE;
        }
        SetWindowTextW(dialog, state->caption);
        SetDlgItemTextW(dialog, IDC_QUERY_PROMPT, state->prompt);
        SetCaptionFromStringTable(dialog, IDOK, IDS_QUERY_OK);
        SetCaptionFromStringTable(dialog, IDCANCEL, IDS_QUERY_CANCEL);

        HWND edit = GetDlgItem(dialog, IDC_QUERY_TEXT);
        SendMessageW(edit, EM_LIMITTEXT, QueryTextLimit, 0);
        SetWindowTextW(edit, state->initialText);
        CentreOnMonitorOf(dialog, state->placeNear);

        // The input is attached to the foreground thread, so the dialog may
        // take the foreground and the keyboard.
        SetForegroundWindow(dialog);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return FALSE;  // focus was set here
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            QueryState* state = StateOf(dialog);
            if (!state) {
                EndQuery(dialog, nullptr, IDCANCEL);
                return TRUE;
            }
            // An empty field reads as 0 with no error; a read that failed is
            // no answer, and the window keeps its title.
            SetLastError(ERROR_SUCCESS);
            const UINT read =
                GetDlgItemTextW(dialog, IDC_QUERY_TEXT, state->confirmedText, QueryTextLimit + 1);
            const bool answered = read > 0 || GetLastError() == ERROR_SUCCESS;
            if (!answered) state->confirmedText[0] = L'\0';
            // Set first: an unload that runs while the dialog ends takes it back.
            state->confirmed = answered;
            if (!EndQuery(dialog, state, answered ? IDOK : IDCANCEL)) state->confirmed = false;
            return TRUE;
        }
        case IDCANCEL:  // the Cancel button, Esc and the close box all end here
            EndQuery(dialog, StateOf(dialog), IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

bool InputQuery(const wchar_t* caption, const wchar_t* prompt, wchar_t* text, HWND placeNear) {
    // For the dialog's whole life: creation, placement (work area and
    // dialog both in physical pixels), the modal loop and the end.
    const PerMonitorDpiScope screenDpi;
    ThreadWindowsDisabled modal;
    // A dialog that is not modal would leave the host's windows usable under it.
    if (!modal.Listed()) return false;
    QueryState state = {caption, prompt, text, placeNear, &modal};
    const OpenQuery open(state);
    INT_PTR result;
    {
        const QuitWatch quitWatch;
        result = DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(IDD_QUERY), nullptr,
                                 QueryDialogProc, reinterpret_cast<LPARAM>(&state));
    }
    if (state.quitTaken && !state.ended) PassOnQuit(state.quitCode);
    // Anything but this dialog's own OK is a cancel: a WM_QUIT, the window
    // destroyed or ended by someone else, a dialog that could not be made.
    if (!state.confirmed || result != IDOK) return false;
    wmemcpy(text, state.confirmedText, QueryTextLimit + 1);
    return true;
}

void CancelOpenQueries() {
    for (QueryState* state = innermostQuery; state; state = state->outer) {
        state->confirmed = false;
        if (state->dialog) EndQuery(state->dialog, state, IDCANCEL);
    }
}
