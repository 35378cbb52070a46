/*
 * Tests how name rules are read from a settings text, how their wildcards and program patterns
 * match a window, and how a settings file in each encoding Notepad saves yields the same rules.
 * ReadText calls rules::ReadRules twice: once with no room, to learn the count, then into a vector
 * of that size, with folding and decoding passed in. Convert uses iconv to make the UTF-16 and
 * code page 932 bytes, and AsSettingsText turns them back into the text the INI readers take. The
 * wildcard cases fold both sides first, which needs a UTF-8 C locale.
 */
#include "../../main/NameRules.h"
#include "../../support/SettingsText.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <chrono>
#include <clocale>
#include <cwctype>
#include <string>
#include <vector>

namespace {

using rules::NameRule;
using rules::Problem;

// Upper case, as the DLL folds (Unicode, not only ASCII).
const bool UnicodeLocale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
// Works in place up to the first NUL. towupper changes letters beyond ASCII only because
// UnicodeLocale set LC_CTYPE to C.UTF-8 first.
void Fold(wchar_t* text) {
    for (; *text != L'\0'; ++text) *text = static_cast<wchar_t>(std::towupper(*text));
}
// Takes its argument by value, so the caller's text is left as it was and the folded copy is
// returned.
std::wstring Folded(std::wstring text) {
    Fold(&text[0]);
    return text;
}

// One call of the reporter, with the label copied into a std::wstring rather than kept as the
// pointer it was given, so a whole run's reports can be compared with EXPECT_EQ.
struct Reported {
    Problem problem;
    std::wstring label;
    int count;
    bool operator==(const Reported& o) const {
        return problem == o.problem && label == o.label && count == o.count;
    }
};
// Lets gtest print a Reported on failure: the problem as its number, the label cut to one byte per
// unit, then the count.
std::ostream& operator<<(std::ostream& os, const Reported& r) {
    return os << static_cast<int>(r.problem) << " [" << std::string(r.label.begin(), r.label.end())
              << "] " << r.count;
}

// The rules of a settings text in UTF-8, and what was reported.
struct Read {
    std::vector<NameRule> rules;
    std::vector<Reported> reported;
};

// Decode turns a value's bytes into UTF-16 and returns the units written, as DecodeUtf8 and
// DecodeCp932 do.
template <typename Decode>
Read ReadText(const std::string& text, Decode decode) {
    Read read;
    // Scratch room for the sections found, sized to the MaxSections bound; both passes reuse it.
    std::vector<ini::SectionView> sections(rules::MaxSections);
    auto report = [&](Problem p, const wchar_t* label, int count) {
        read.reported.push_back({p, label, count});
    };
    const ini::TextView file{text.data(), text.size()};
    // The first pass has no rule array, a capacity of 0 and a silent reporter, so it only counts
    // the rules; reporting here too would list each problem twice.
    const int count = rules::ReadRules(file, sections.data(), nullptr, 0, decode, Fold,
                                       [](Problem, const wchar_t*, int) {});
    // The second pass fills exactly count rules, and only its reports are kept.
    read.rules.resize(static_cast<std::size_t>(count));
    rules::ReadRules(file, sections.data(), read.rules.data(), count, decode, Fold, report);
    return read;
}

int DecodeUtf8(ini::TextView text, wchar_t* out, int capacity) {
    return settings::Utf8ToUtf16(text.data, text.size, out, capacity);
}

Read ReadUtf8(const std::string& text) { return ReadText(text, DecodeUtf8); }

TEST(NameRules, RulesAreReadInTheFilesOrderWithTheirLabels) {
    const Read read = ReadUtf8(
        "[OPTION]\r\nKeepTitle=1\r\nName=not a rule\r\n"
        "[本番のターミナル]\r\nProgram=putty.exe\r\nTitle=*prod*\r\nName=[本番] %title%\r\n"
        "; a comment\r\n"
        "[配信用ブラウザ]\r\nprogram = firefox.exe\r\nCLASS=MozillaWindowClass\r\n"
        "Name=first\r\nName = Browser (stream)\r\n"
        "[notes]\r\nAuthor=me\r\n"
        "[Path]\nProgram=C:\\Tools\\*.exe\nName=tool\n");
    // Neither [OPTION] nor [notes] gives a rule, and neither is reported. Keys match in any case,
    // spaces around "=" are trimmed, and lines ended by a bare LF read the same.
    ASSERT_EQ(read.rules.size(), 3u);
    EXPECT_TRUE(read.reported.empty());
    EXPECT_EQ(std::wstring(read.rules[0].label), L"本番のターミナル");
    // Program, Title and Class are folded to upper case for matching, while Name keeps the case as
    // typed.
    EXPECT_EQ(std::wstring(read.rules[0].program), L"PUTTY.EXE");
    EXPECT_EQ(std::wstring(read.rules[0].title), L"*PROD*");
    EXPECT_EQ(std::wstring(read.rules[0].windowClass), L"");
    EXPECT_EQ(std::wstring(read.rules[0].name), L"[本番] %title%") << "the name as typed";
    EXPECT_FALSE(read.rules[0].programIsPath);
    EXPECT_EQ(std::wstring(read.rules[1].windowClass), L"MOZILLAWINDOWCLASS");
    EXPECT_EQ(std::wstring(read.rules[1].name), L"Browser (stream)") << "the last line counts";
    // The backslash in C:\Tools\*.exe marks the program as a path.
    EXPECT_TRUE(read.rules[2].programIsPath);
}

TEST(NameRules, EachMistakeIsReportedWithItsSectionAndTheRuleLeftOut) {
    const std::string longText(256, 'x');
    const Read read = ReadUtf8(
        "[forgot]\nProgram=a.exe\n"
        "[empty]\nProgram=a.exe\nName=\n"
        "[long name]\nProgram=a.exe\nName=" +
        longText +
        "\n"
        "[nothing to match]\nName=x\n"
        "[long pattern]\nTitle=" +
        longText +
        "\nName=x\n"
        "[twice]\nProgram=first.exe\nName=first\n"
        "[good]\nProgram=good.exe\nName=Good\n"
        "[TWICE]\nProgram=second.exe\nName=second\n"
        "[fits]\nTitle=" +
        std::string(255, 'y') + "\nName=" + std::string(255, 'z') + "\n");
    // Reports come in file order, each with its section's label and a count of 0. 256 units is one
    // too many for a name or a pattern, as [fits] with 255 of each shows. Of [twice] and [TWICE],
    // the earlier is left out and the later takes its own place, after [good].
    const std::vector<Reported> expected = {
        {Problem::NoName, L"forgot", 0},
        {Problem::EmptyName, L"empty", 0},
        {Problem::NameTooLong, L"long name", 0},
        {Problem::NoMatchingKey, L"nothing to match", 0},
        {Problem::PatternTooLong, L"long pattern", 0},
        {Problem::LeftOut, L"twice", 0},
    };
    EXPECT_EQ(read.reported, expected);
    ASSERT_EQ(read.rules.size(), 3u);
    EXPECT_EQ(std::wstring(read.rules[0].name), L"Good");
    EXPECT_EQ(std::wstring(read.rules[1].name), L"second") << "the later section counts";
    EXPECT_EQ(std::wstring(read.rules[1].label), L"TWICE");
    EXPECT_EQ(std::wstring(read.rules[2].name).size(), 255u);
}

TEST(NameRules, PastTheBoundRulesAndSectionsAreLeftOutAndCounted) {
    std::string text;
    for (int i = 0; i < rules::MaxRules + 7; ++i) {
        text += "[r" + std::to_string(i) + "]\nProgram=p.exe\nName=n" + std::to_string(i) + "\n";
    }
    Read read = ReadUtf8(text);
    EXPECT_EQ(read.rules.size(), static_cast<std::size_t>(rules::MaxRules));
    // Rules past MaxRules give a single report with no label, counting the 7 left out. The first
    // MaxRules are kept, so the last one kept is n255.
    EXPECT_EQ(read.reported, (std::vector<Reported>{{Problem::TooManyRules, L"", 7}}));
    EXPECT_EQ(std::wstring(read.rules.back().name), L"n255");

    text.clear();
    // Sections with no keys still count toward MaxSections, so the three past it give one
    // TooManySections report with a count of 3.
    for (int i = 0; i < rules::MaxSections + 3; ++i) text += "[s" + std::to_string(i) + "]\n";
    read = ReadUtf8(text);
    EXPECT_EQ(read.reported, (std::vector<Reported>{{Problem::TooManySections, L"", 3}}));
}

// Builds a rule as the reader leaves one, folded and with programIsPath set by any backslash, so
// matching can be tested without a settings text. wcscpy needs each text to fit its field.
NameRule Rule(const wchar_t* program, const wchar_t* windowClass, const wchar_t* title) {
    NameRule rule = {};
    std::wcscpy(rule.program, Folded(program).c_str());
    std::wcscpy(rule.windowClass, Folded(windowClass).c_str());
    std::wcscpy(rule.title, Folded(title).c_str());
    for (const wchar_t* p = program; *p; ++p)
        rule.programIsPath = rule.programIsPath || *p == L'\\';
    return rule;
}

TEST(NameRules, WildcardsMatchAnyRunOrAnyOneCharacterIgnoringLetterCase) {
    // Without the UTF-8 locale, the non-ASCII rows would fail because of the locale, not the
    // matcher.
    ASSERT_TRUE(UnicodeLocale);
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
        bool matches;
    } cases[] = {
        {L"*", L"", true},
        {L"*", L"anything", true},
        {L"?", L"", false},
        {L"?", L"a", true},
        {L"?", L"\U0001F600", true},  // a surrogate pair is one character
        {L"??", L"\U0001F600", false},
        {L"*prod*", L"user@prod-db: ~", true},
        {L"*prod*", L"user@staging: ~", false},
        {L"a*b*c", L"aXXbYYc", true},
        {L"a*b*c", L"aXXbYYcd", false},
        {L"*ab", L"aab", true},
        {L"a?c", L"abc", true},
        {L"a?c", L"ac", false},
        {L"exact", L"exact", true},
        {L"exact", L"exactly", false},
        {L"**a**", L"bab", true},
        {L"FIREFOX.EXE", L"firefox.exe", true},
        {L"ÄRGER", L"ärger", true},         // Latin-1
        {L"ПРИВЕТ*", L"привет мир", true},  // Cyrillic
        {L"ＡＢＣ", L"ａｂｃ", true},       // full width
        {L"本番*", L"本番サーバー", true},
    };
    for (const auto& c : cases) {
        // Both sides are folded before matching, as rules and window facts are; the rows that
        // differ only in letter case rely on it.
        EXPECT_EQ(rules::WildcardMatch(Folded(c.pattern).c_str(), Folded(c.text).c_str()),
                  c.matches)
            << std::string(c.pattern, c.pattern + std::wcslen(c.pattern)).c_str();
    }
}

TEST(NameRules, TheProgramIsItsFileNameOrWithABackslashItsPath) {
    const std::wstring path = Folded(L"C:\\Program Files\\PuTTY\\putty.exe");
    // The facts are program path, class and title, all folded; the null path gives a window with
    // no known program.
    rules::WindowFacts putty{path.c_str(), L"PUTTY", L"PROD-DB"};
    rules::WindowFacts unknown{nullptr, L"PUTTY", L"PROD-DB"};
    const struct {
        NameRule rule;
        bool matchesPutty, matchesUnknown;
    } cases[] = {
        {Rule(L"putty.exe", L"", L""), true, false},
        {Rule(L"PuTTY.exe", L"PuTTY", L"*prod*"), true, false},
        {Rule(L"putty", L"", L""), false, false},
        {Rule(L"*\\PuTTY\\putty.exe", L"", L""), true, false},
        {Rule(L"C:\\Program Files\\PuTTY\\putty.exe", L"", L""), true, false},
        {Rule(L"D:\\putty.exe", L"", L""), false, false},
        {Rule(L"", L"PuTTY", L""), true, true},
        {Rule(L"", L"", L"*prod*"), true, true},
        {Rule(L"", L"Other", L"*prod*"), false, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A rule naming a program never matches the unknown window, while rules on class or title
        // alone match both. Without a backslash the pattern must match the whole file name, so
        // putty fails against putty.exe.
        EXPECT_EQ(rules::Matches(c.rule, putty), c.matchesPutty) << row;
        EXPECT_EQ(rules::Matches(c.rule, unknown), c.matchesUnknown) << row;
        ++row;
    }
    const NameRule list[] = {Rule(L"other.exe", L"", L""), Rule(L"putty.exe", L"", L""),
                             Rule(L"", L"PuTTY", L"")};
    // FirstMatch looks only at the first count rules and returns the index of the earliest match,
    // or -1. With a count of 1 only other.exe is tried.
    EXPECT_EQ(rules::FirstMatch(list, 3, putty), 1) << "the first in the file's order";
    EXPECT_EQ(rules::FirstMatch(list, 1, putty), -1);
}

TEST(NameRules, APathologicalPatternTakesMicroseconds) {
    // *a*a*a*...*b of 255 units against 255 a's: no backtracking past the
    // last star, so a few thousand steps.
    std::wstring pattern;
    while (pattern.size() < 253) pattern += L"*a";
    // Only the final *b can fail, so a matcher that retried every earlier star would try a number
    // of splits that grows exponentially.
    pattern += L"*b";
    const std::wstring text(255, L'a');
    const auto start = std::chrono::steady_clock::now();
    bool matched = false;
    // |= keeps any true result, so one wrong match in the 100 runs fails the test.
    for (int i = 0; i < 100; ++i) matched |= rules::WildcardMatch(pattern.c_str(), text.c_str());
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_FALSE(matched);
    // 100 matches; an exponential matcher would not finish at all.
    EXPECT_LT(us, 100 * 1000);
}

// The same settings, saved as Notepad saves them.
std::string Convert(const std::string& text, const char* to, const char* from = "UTF-8") {
    iconv_t cd = iconv_open(to, from);
    // Four output bytes per input byte covers each conversion used here. UTF-8 to UTF-16 at most
    // doubles the size, and CP932 to UTF-8 at most triples it.
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* o = &out[0];
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // outLeft is the room iconv left unused, so this keeps only what it wrote.
    out.resize(out.size() - outLeft);
    return out;
}

// The system's code page, as MultiByteToWideChar reads it on a Japanese system.
int DecodeCp932(ini::TextView text, wchar_t* out, int capacity) {
    // CP932 bytes become UTF-8 through iconv, then UTF-16 through the same decoder that UTF-8
    // files use.
    const std::string utf8 = Convert(std::string(text.data, text.size), "UTF-8", "CP932");
    return settings::Utf8ToUtf16(utf8.data(), utf8.size(), out, capacity);
}

// The file's bytes as the INI rules read them, as the DLL takes them.
std::string AsSettingsText(const std::string& bytes, settings::Encoding& encoding) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // markBytes is the length of a byte order mark, 0 when there is none, and every branch skips
    // it.
    const settings::Detected detected = settings::DetectEncoding(b, bytes.size());
    encoding = detected.encoding;
    if (encoding == settings::Encoding::Utf16LittleEndian ||
        encoding == settings::Encoding::Utf16BigEndian) {
        // Each two-byte UTF-16 unit gives at most three UTF-8 bytes, and a surrogate pair gives
        // four bytes for four, so 3/2 of the size plus one is enough.
        std::string out(bytes.size() * 3 / 2 + 1, '\0');
        out.resize(settings::Utf16ToUtf8(b + detected.markBytes, bytes.size() - detected.markBytes,
                                         encoding == settings::Encoding::Utf16BigEndian, &out[0]));
        return out;
    }
    // UTF-8 and code page text reach the INI readers as bytes, with only the mark removed.
    return bytes.substr(detected.markBytes);
}

TEST(NameRules, EveryEncodingNotepadSavesGivesTheSameRulesAndKeys) {
    const std::string utf8 =
        "[OPTION]\r\nMouseClickType=1\r\nKeepTitle=1\r\n"
        "[本番のターミナル]\r\nProgram=putty.exe\r\nTitle=*本番*\r\nName=[本番] %title%\r\n";
    const struct {
        const char* what;
        std::string bytes;
        settings::Encoding encoding;
    } files[] = {
        {"UTF-8", utf8, settings::Encoding::Utf8},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, settings::Encoding::Utf8},
        {"UTF-16 with a mark", "\xFF\xFE" + Convert(utf8, "UTF-16LE"),
         settings::Encoding::Utf16LittleEndian},
        {"UTF-16 big-endian", "\xFE\xFF" + Convert(utf8, "UTF-16BE"),
         settings::Encoding::Utf16BigEndian},
        {"code page 932", Convert(utf8, "CP932"), settings::Encoding::CodePage},
    };
    // The OPTION keys are read from the undecoded text, so they must come out the same in every
    // encoding; only rule values are decoded.
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        settings::Encoding encoding;
        const std::string text = AsSettingsText(f.bytes, encoding);
        EXPECT_EQ(encoding, f.encoding);
        const ini::TextView view{text.data(), text.size()};
        EXPECT_EQ(ini::ReadInteger(view, "OPTION", "MouseClickType", 0), 1);
        EXPECT_EQ(ini::ReadBool(view, "OPTION", "KeepTitle", false), true);
        // The UTF-16 files arrive here as UTF-8 and share its decoder; only code page text is
        // decoded as CP932.
        const Read read =
            encoding == settings::Encoding::CodePage ? ReadText(text, DecodeCp932) : ReadUtf8(text);
        ASSERT_EQ(read.rules.size(), 1u);
        EXPECT_EQ(std::wstring(read.rules[0].label), L"本番のターミナル");
        EXPECT_EQ(std::wstring(read.rules[0].title), L"*本番*");
        EXPECT_EQ(std::wstring(read.rules[0].name), L"[本番] %title%");
    }
}

TEST(SettingsText, TheTextEndsAtANulAndACutCharacterIsSeen) {
    using settings::Encoding;
    const auto* b = reinterpret_cast<const unsigned char*>("ab\0cd");
    // TextEnd gives the byte offset of the first NUL. That is 2 in both cases, since the UTF-16
    // NUL is the second two-byte unit.
    EXPECT_EQ(settings::TextEnd(b, 5, Encoding::Utf8), 2u);
    const unsigned char utf16[] = {'a', 0, 0, 0, 'b', 0};
    EXPECT_EQ(settings::TextEnd(utf16, 6, Encoding::Utf16LittleEndian), 2u);
    // Five bytes of UTF-16 end with half a unit.
    EXPECT_TRUE(settings::EndsInsideACharacter(utf16, 5, Encoding::Utf16LittleEndian));
    const std::string cut = "Name=\xE6\x9C";  // 本, its last byte missing
    const auto* c = reinterpret_cast<const unsigned char*>(cut.data());
    EXPECT_EQ(settings::DetectEncoding(c, cut.size()).encoding, Encoding::Utf8);
    // The missing byte does not turn detection away from UTF-8. Dropping both bytes of the cut
    // character leaves "Name=", which ends between characters.
    EXPECT_TRUE(settings::EndsInsideACharacter(c, cut.size(), Encoding::Utf8));
    EXPECT_FALSE(settings::EndsInsideACharacter(c, cut.size() - 2, Encoding::Utf8));
    // An unpaired surrogate in UTF-16 and a stray byte in UTF-8: U+FFFD.
    const unsigned char lone[] = {0x00, 0xD8, 'x', 0};
    char out[16];
    // Read little-endian, 0x00 0xD8 is a high surrogate with no low one after it, so it becomes EF
    // BF BD, the UTF-8 of U+FFFD, before the x.
    EXPECT_EQ(std::string(out, settings::Utf16ToUtf8(lone, 4, false, out)), "\xEF\xBF\xBDx");
    wchar_t wide[8];
    // The stray 0xFF becomes one U+FFFD. The count of 3 leaves out the terminator, which is still
    // written, as the wstring comparison below relies on.
    EXPECT_EQ(settings::Utf8ToUtf16("a\xFF"
                                    "b",
                                    3, wide, 8),
              3);
    EXPECT_EQ(std::wstring(wide),
              L"a\xFFFD"
              L"b");
    // A capacity equal to the text's length leaves no room for the terminator, so the call returns
    // -1.
    EXPECT_EQ(settings::Utf8ToUtf16("abc", 3, wide, 3), -1) << "no room for the terminator";
}

}  // namespace
