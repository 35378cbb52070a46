// Names by rule: sections of the settings file that name a program's windows
// as they open. Reading the rules and matching a window against them are
// plain logic over the INI text, so that they test without Windows.
//
//   [label]
//   Program=putty.exe      the program's file name; with "\" its full path
//   Class=PuTTY            the window's class
//   Title=*prod*           the program's own title for the window
//   Name=[prod] %title%    what the user would type in the dialog
//
// `*` stands for any run of characters, `?` for any one; letter case is
// ignored. A missing key matches anything; a rule needs at least one.
#pragma once

#include "../support/IniRules.h"

#include <cstdint>

namespace rules {

// Beyond these the file is a mistake, not a list of programs.
constexpr int MaxRules = 256;
constexpr int MaxSections = 1024;
// A name, as in the dialog's field, and a pattern: at most 255 units.
constexpr int TextUnits = 256;  // with the terminator

struct NameRule {
    wchar_t label[TextUnits];  // the section's name, for the log
    // Patterns, letter case folded; empty when the key is missing.
    wchar_t program[TextUnits];
    wchar_t windowClass[TextUnits];
    wchar_t title[TextUnits];
    bool programIsPath;  // compared with the full path, not the file name
    wchar_t name[TextUnits];
};

// What is wrong with a section, or with the file, reported once at Init.
enum class Problem {
    NoName,          // Program, Class or Title but no Name
    EmptyName,       // Name=
    NameTooLong,     // more than 255 units
    NoMatchingKey,   // a Name, but nothing to match
    PatternTooLong,  // more than 255 units
    LeftOut,         // a later section of the same name counts instead
    TooManyRules,    // `count` rules past the first MaxRules left out
    TooManySections  // sections past the first MaxSections not read
};

// True when `text`, as folded as `pattern` is, matches it. Only the last
// star met is ever tried again at a later position, so the work is bounded
// by the pattern's length times the text's, never exponential.
inline bool WildcardMatch(const wchar_t* pattern, const wchar_t* text) {
    const wchar_t* star = nullptr;  // the last star met, and where its run ends
    const wchar_t* starText = nullptr;
    for (;;) {
        if (*pattern == L'*') {
            while (*pattern == L'*') ++pattern;
            if (*pattern == L'\0') return true;
            star = pattern;
            starText = text;
            continue;
        }
        if (*text == L'\0') return *pattern == L'\0';
        const bool pair =
            text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
        if (*pattern == L'?') {
            ++pattern;
            text += pair ? 2 : 1;  // any one character, a surrogate pair whole
            continue;
        }
        if (*pattern == *text) {
            ++pattern, ++text;
            continue;
        }
        if (!star) return false;
        // The star's run takes one character more; what follows it starts again.
        const bool starPair = starText[0] >= 0xD800 && starText[0] <= 0xDBFF &&
                              starText[1] >= 0xDC00 && starText[1] <= 0xDFFF;
        starText += starPair ? 2 : 1;
        pattern = star;
        text = starText;
    }
}

// What a window shows a rule, each folded as the patterns are. A rule asks
// only for what it compares, in this order, so that a look stops at the
// first key that fails: the platform's `Facts` may fetch each one then.
//   const wchar_t* ProgramPath()   null when the process could not be opened
//   const wchar_t* WindowClass()
//   const wchar_t* OwnTitle()
struct WindowFacts {
    const wchar_t* programPath;
    const wchar_t* windowClass;
    const wchar_t* ownTitle;
    const wchar_t* ProgramPath() const { return programPath; }
    const wchar_t* WindowClass() const { return windowClass; }
    const wchar_t* OwnTitle() const { return ownTitle; }
};

inline const wchar_t* FileNamePart(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') name = p + 1;
    }
    return name;
}

template <typename Facts>
bool Matches(const NameRule& rule, Facts& window) {
    if (rule.program[0] != L'\0') {
        const wchar_t* path = window.ProgramPath();
        if (!path) return false;
        if (!WildcardMatch(rule.program, rule.programIsPath ? path : FileNamePart(path))) {
            return false;
        }
    }
    if (rule.windowClass[0] != L'\0' && !WildcardMatch(rule.windowClass, window.WindowClass())) {
        return false;
    }
    return rule.title[0] == L'\0' || WildcardMatch(rule.title, window.OwnTitle());
}

// The first rule, in the file's order, that names the window; -1 for none.
template <typename Facts>
int FirstMatch(const NameRule* rules, int count, Facts& window) {
    for (int i = 0; i < count; ++i) {
        if (Matches(rules[i], window)) return i;
    }
    return -1;
}

// The rules of the settings text `file` (8-bit INI text), in its order, into
// `out` (up to `capacity`; null only counts them). `sections` is room for
// MaxSections of the file's sections.
//
//   int decode(ini::TextView text, wchar_t* out, int capacity)
//       the text as UTF-16 with its terminator; -1 when it does not fit
//   void fold(wchar_t* text)       letter case folded in place
//   void report(Problem, const wchar_t* label, int count)
//
// The result is the number of rules.
template <typename Decode, typename Fold, typename Report>
int ReadRules(ini::TextView file, ini::SectionView* sections, NameRule* out, int capacity,
              Decode decode, Fold fold, Report report) {
    int sectionCount = ini::ListSections(file, sections, MaxSections);
    if (sectionCount > MaxSections) {
        report(Problem::TooManySections, L"", sectionCount - MaxSections);
        sectionCount = MaxSections;
    }
    auto sameName = [&](ini::TextView a, ini::TextView b) {
        if (a.size != b.size) return false;
        for (std::size_t i = 0; i < a.size; ++i) {
            char x = a.data[i], y = b.data[i];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
            if (x != y) return false;
        }
        return true;
    };
    int count = 0, leftOut = 0;
    for (int s = 0; s < sectionCount; ++s) {
        const ini::SectionView& section = sections[s];
        if (sameName(section.name, {"OPTION", 6})) continue;
        ini::TextView name, program, windowClass, title;
        const bool hasName = ini::FindKey(section.body, "Name", name);
        const bool hasProgram = ini::FindKey(section.body, "Program", program) && program.size;
        const bool hasClass = ini::FindKey(section.body, "Class", windowClass) && windowClass.size;
        const bool hasTitle = ini::FindKey(section.body, "Title", title) && title.size;
        if (!hasName && !hasProgram && !hasClass && !hasTitle) continue;  // the user's own

        NameRule rule = {};
        if (decode(section.name, rule.label, TextUnits) < 0) {
            // Too long to show whole: its start names it in the log.
            ini::TextView start = section.name;
            while (decode(start, rule.label, TextUnits) < 0) start.size -= start.size / 8 + 1;
        }
        bool later = false;
        for (int t = s + 1; t < sectionCount && !later; ++t) {
            later = sameName(sections[t].name, section.name);
        }
        Problem problem;
        bool bad = true;
        if (later) {
            problem = Problem::LeftOut;
        } else if (!hasName) {
            problem = Problem::NoName;
        } else if (name.size == 0) {
            problem = Problem::EmptyName;
        } else if (decode(name, rule.name, TextUnits) < 0) {
            problem = Problem::NameTooLong;
        } else if (!hasProgram && !hasClass && !hasTitle) {
            problem = Problem::NoMatchingKey;
        } else if ((hasProgram && decode(program, rule.program, TextUnits) < 0) ||
                   (hasClass && decode(windowClass, rule.windowClass, TextUnits) < 0) ||
                   (hasTitle && decode(title, rule.title, TextUnits) < 0)) {
            problem = Problem::PatternTooLong;
        } else {
            bad = false;
        }
        if (bad) {
            report(problem, rule.label, 0);
            continue;
        }
        if (count == MaxRules) {
            ++leftOut;
            continue;
        }
        for (const wchar_t* p = rule.program; *p != L'\0'; ++p) {
            rule.programIsPath = rule.programIsPath || *p == L'\\';
        }
        fold(rule.program);
        fold(rule.windowClass);
        fold(rule.title);
        if (out && count < capacity) out[count] = rule;
        ++count;
    }
    if (leftOut > 0) report(Problem::TooManyRules, L"", leftOut);
    return count;
}

}  // namespace rules
