#include "NamesByRule.h"

#include "../plugin/PluginState.h"
#include "../support/ProgramWindows.h"
#include "../support/ThreadTimer.h"
#include "../support/WindowTitle.h"
#include "NameRules.h"
#include "TitleKeeper.h"

#include <cwchar>

namespace {

// Rules are read from a file of at most this size: a longer one is no list
// of programs that anyone edits by hand.
constexpr std::size_t MaxRulesFileBytes = 1024 * 1024;
// Windows that nothing tells of are looked for this often.
constexpr UINT LookPeriodMs = 1000;

HeapBlock RuleBlock;
int RuleCount;
bool Naming;  // the switch is on and rules exist
bool TableFullLogged;
ProgramPaths Programs;
ThreadTimer Look;

const rules::NameRule* Rules() { return RuleBlock.get<const rules::NameRule>(); }

// Windows the user took from the rules: until each closes.
constexpr int MaxExempt = keeper::MaxKept;
keeper::WindowIdentity Exempt[MaxExempt];
int ExemptCount;

bool IsExempt(const keeper::WindowIdentity& id) {
    for (int i = 0; i < ExemptCount; ++i) {
        if (Exempt[i] == id) return true;
    }
    return false;
}

// Exemptions of windows that have closed go.
void ForgetClosedExemptions() {
    for (int i = 0; i < ExemptCount;) {
        if (IdentityOf(reinterpret_cast<HWND>(Exempt[i].window)) == Exempt[i]) {
            ++i;
        } else {
            Exempt[i] = Exempt[--ExemptCount];
        }
    }
}

// A log line, built without the run-time's formatting; cut where it is full.
class LogLine {
public:
    LogLine& operator<<(const wchar_t* text) {
        while (*text != L'\0' && length_ < Capacity - 1) text_[length_++] = *text++;
        text_[length_] = L'\0';
        return *this;
    }
    LogLine& operator<<(unsigned long number) {
        wchar_t digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + number % 10);
            number /= 10;
        } while (number != 0);
        wchar_t reversed[12];
        for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
        reversed[n] = L'\0';
        return *this << reversed;
    }
    const wchar_t* c_str() const { return text_; }

private:
    static constexpr int Capacity = 512;
    wchar_t text_[Capacity] = L"Nupero: ";
    int length_ = 8;
};

void Fold(wchar_t* text) {
    const DWORD length = static_cast<DWORD>(wcslen(text));
    if (length) CharUpperBuffW(text, length);
}

// A line in the host's log, where the host has one.
void WriteHostLog(const wchar_t* text) {
    auto writeLog = reinterpret_cast<TTBPlugin_WriteLogFn>(
        reinterpret_cast<void (*)()>(HostServices[HostService::WriteLog]));
    if (!writeLog) return;
#ifdef _WIN64
    writeLog(PluginHandle, LogWarning, text);
#else
    // A 32-bit host takes text in the system's code page.
    char ansi[1024];
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr);
    if (bytes == 0) return;
    writeLog(PluginHandle, LogWarning, ansi);
#endif
}

void LogProblem(rules::Problem problem, const wchar_t* label, int count) {
    LogLine line;
    line << L"settings: ";
    if (problem != rules::Problem::TooManyRules && problem != rules::Problem::TooManySections) {
        line << L"[" << label << L"] ";
    }
    switch (problem) {
    case rules::Problem::NoName:
        line << L"has Program, Class or Title but no Name: the rule is left out.";
        break;
    case rules::Problem::EmptyName: line << L"has an empty Name: the rule is left out."; break;
    case rules::Problem::NameTooLong:
        line << L"has a Name longer than 255 characters: the rule is left out.";
        break;
    case rules::Problem::NoMatchingKey:
        line << L"has a Name but no Program, Class or Title to match: the rule is left out.";
        break;
    case rules::Problem::PatternTooLong:
        line << L"has a pattern longer than 255 characters: the rule is left out.";
        break;
    case rules::Problem::LeftOut:
        line << L"appears again further down: this one is left out, the later one counts.";
        break;
    case rules::Problem::TooManyRules:
        line << static_cast<unsigned long>(count) << L" rules after the first 256 are left out.";
        break;
    case rules::Problem::TooManySections:
        line << static_cast<unsigned long>(count)
             << L" sections after the first 1024 are not read.";
        break;
    }
    WriteHostLog(line.c_str());
}

int DecodeUtf8(ini::TextView text, wchar_t* out, int capacity) {
    return settings::Utf8ToUtf16(text.data, text.size, out, capacity);
}

int DecodeCodePage(ini::TextView text, wchar_t* out, int capacity) {
    if (text.size == 0) {
        out[0] = L'\0';
        return 0;
    }
    if (text.size > 0x7FFFFFFF) return -1;
    const int units =
        MultiByteToWideChar(CP_ACP, 0, text.data, static_cast<int>(text.size), out, capacity - 1);
    if (units <= 0) return -1;  // longer than the room, or no text
    out[units] = L'\0';
    return units;
}

bool IsOwnProcess(const keeper::WindowIdentity& id) { return id.process == GetCurrentProcessId(); }

// A window's facts as the rules ask for them, each fetched once, when first
// asked: most windows fail the first key of every rule, and each fetch is a
// call into the system.
class LazyFacts {
public:
    LazyFacts(HWND window, DWORD process, const wchar_t* ownTitle)
        : window_(window), process_(process), ownTitle_(ownTitle) {}

    const wchar_t* ProgramPath() {
        if (!pathRead_) {
            pathRead_ = true;
            if (const wchar_t* found = Programs.PathOf(process_)) {
                wcsncpy(path_, found, MAX_PATH - 1);
                path_[MAX_PATH - 1] = L'\0';
                Fold(path_);
                pathKnown_ = true;
            }
        }
        return pathKnown_ ? path_ : nullptr;
    }
    const wchar_t* WindowClass() {
        if (!classRead_) {
            classRead_ = true;
            ReadClassName(window_, class_, 256);
            Fold(class_);
        }
        return class_;
    }
    const wchar_t* OwnTitle() {
        if (!titleRead_) {
            titleRead_ = true;
            if (ownTitle_) {
                keeper::CopyTitle(title_, ownTitle_);
            } else {
                wchar_t titleNow[keeper::ReadUnits];
                ReadStoredTitle(window_, titleNow, keeper::ReadUnits);
                keeper::CopyTitle(title_, titleNow);
            }
            Fold(title_);
        }
        return title_;
    }

private:
    HWND window_;
    DWORD process_;
    const wchar_t* ownTitle_;  // a kept window's, or null: read it
    bool pathRead_ = false, pathKnown_ = false, classRead_ = false, titleRead_ = false;
    wchar_t path_[MAX_PATH];
    wchar_t class_[256];
    wchar_t title_[keeper::NameUnits];
};

// What the rules say of one window now: its rule's name given, or, when no
// rule matches it any more, its own title back.
void NameByRule(HWND window, bool now) {
    if (!Naming || !IsProgramWindow(window)) return;
    const keeper::WindowIdentity id = IdentityOf(window);
    if (id.thread == 0 || IsOwnProcess(id) || IsExempt(id)) return;
    wchar_t keptName[keeper::NameUnits], ownTitle[keeper::NameUnits];
    KeptBy keptBy = KeptNameFor(window, keptName, ownTitle);
    if (keptBy == KeptBy::Rule && now) {
        // Its program may have just retitled it: its own title taken first.
        ServeKeptName(window);
        keptBy = KeptNameFor(window, keptName, ownTitle);
    }
    if (keptBy == KeptBy::User) return;  // the user's name wins
    LazyFacts facts(window, id.process, keptBy == KeptBy::Rule ? ownTitle : nullptr);
    const int rule = rules::FirstMatch(Rules(), RuleCount, facts);
    if (rule < 0) {
        if (keptBy == KeptBy::Rule) ReleaseRuleName(window);
        return;
    }
    const wchar_t* name = Rules()[rule].name;
    if (keptBy == KeptBy::Rule && keeper::SameText(keptName, name)) return;
    if (!GiveRuleName(window, name, now) && !TableFullLogged) {
        TableFullLogged = true;
        LogLine line;
        line << L"[" << Rules()[rule].label
             << L"] matches a window, but 64 names are kept already: the window stays as it is.";
        WriteHostLog(line.c_str());
    }
}

// The keeper heard that a window's title changed and served it: its own
// title may now match a rule, or no longer.
void HeardRetitled(HWND window) { NameByRule(window, false); }

void CALLBACK LookAgain(HWND, UINT, UINT_PTR, DWORD) {
    ForgetClosedExemptions();
    ForEachTopWindow([](HWND window, void*) { NameByRule(window, false); }, nullptr);
    // The names it gave go out now, within one round's bound in all.
    RoundNow();
}

}  // namespace

void LoadNameRules(const IniFile& file) {
    ForgetNameRules();
    TableFullLogged = false;
    if (file.NulAt() < file.FileBytes()) {
        LogLine line;
        line << L"settings: the file holds a NUL at byte "
             << static_cast<unsigned long>(file.NulAt())
             << L": it is read only up to there. Is it text?";
        WriteHostLog(line.c_str());
    } else if (file.CutShort()) {
        LogLine line;
        WriteHostLog(
            (line << L"settings: the file ends inside a character: was it cut off?").c_str());
    }
    const ini::TextView text = file.Text();
    if (text.size == 0) return;
    if (file.FileBytes() > MaxRulesFileBytes) {
        LogLine line;
        line << L"settings: the file is " << static_cast<unsigned long>(file.FileBytes())
             << L" bytes: rules are read only from a file of at most 1 MB.";
        WriteHostLog(line.c_str());
        return;
    }
    HeapBlock sections(GetProcessHeap(), rules::MaxSections * sizeof(ini::SectionView));
    if (!sections) return;
    auto* sectionViews = sections.get<ini::SectionView>();
    int (*const decode)(ini::TextView, wchar_t*, int) =
        file.Encoding() == settings::Encoding::CodePage ? DecodeCodePage : DecodeUtf8;
    auto read = [&](rules::NameRule* out, int capacity, bool report) {
        return rules::ReadRules(text, sectionViews, out, capacity, decode, Fold,
                                [report](rules::Problem p, const wchar_t* label, int count) {
                                    if (report) LogProblem(p, label, count);
                                });
    };
    const int count = read(nullptr, 0, false);
    if (count == 0) {
        read(nullptr, 0, true);  // the mistakes, if any
        return;
    }
    HeapBlock block(GetProcessHeap(), static_cast<SIZE_T>(count) * sizeof(rules::NameRule));
    if (!block) return;
    RuleCount = read(block.get<rules::NameRule>(), count, true);
    RuleBlock = static_cast<HeapBlock&&>(block);
}

bool HaveNameRules() { return RuleCount > 0; }

void StartNamingByRule() {
    if (RuleCount == 0) return;
    Naming = true;
    OnKeptTitleHeard(HeardRetitled);
    LookAgain(nullptr, 0, 0, 0);
    // Without the timer, windows are still named as the host relays them.
    Look.Start(LookPeriodMs, LookAgain);
}

void StopNamingByRule() {
    Naming = false;
    OnKeptTitleHeard(nullptr);
    Look.Stop();
    Programs.Clear();  // nothing is held while no rule applies
}

void NameByRuleNow(HWND window) { NameByRule(window, true); }

void ExemptFromRules(HWND window) {
    if (RuleCount == 0) return;
    const keeper::WindowIdentity id = IdentityOf(window);
    if (id.thread == 0 || IsExempt(id)) return;
    if (ExemptCount == MaxExempt) ForgetClosedExemptions();
    if (ExemptCount == MaxExempt) --ExemptCount;  // still full: the latest makes room
    Exempt[ExemptCount++] = id;
}

void ForgetNameRules() {
    StopNamingByRule();
    ExemptCount = 0;
    RuleBlock = HeapBlock();
    RuleCount = 0;
}
