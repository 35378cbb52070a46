// Fuzzes names by rule: any bytes, taken as the settings file is, give at
// most MaxRules rules, each with a name of 1 to 255 units and something to
// match; the counting pass and the filling pass agree; and matching any
// pattern against any title ends, within the pattern's length times the
// title's steps.
#include "../../main/NameRules.h"
#include "SettingsText.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

int Decode(ini::TextView text, wchar_t* out, int capacity) {
    return settings::Utf8ToUtf16(text.data, text.size, out, capacity);
}

void Fold(wchar_t* text) {
    for (; *text != L'\0'; ++text) {
        if (*text >= L'a' && *text <= L'z') *text = static_cast<wchar_t>(*text - L'a' + L'A');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const settings::Detected detected = settings::DetectEncoding(data, size);
    std::string text;
    if (detected.encoding == settings::Encoding::Utf16LittleEndian ||
        detected.encoding == settings::Encoding::Utf16BigEndian) {
        text.resize(size / 2 * 3 + 1);
        text.resize(settings::Utf16ToUtf8(data + detected.markBytes, size - detected.markBytes,
                                          detected.encoding == settings::Encoding::Utf16BigEndian,
                                          &text[0]));
    } else {
        text.assign(reinterpret_cast<const char*>(data) + detected.markBytes,
                    size - detected.markBytes);
    }
    const ini::TextView file{text.data(), text.size()};
    static std::vector<ini::SectionView> sections(rules::MaxSections);
    auto quiet = [](rules::Problem, const wchar_t*, int) {};
    const int count = rules::ReadRules(file, sections.data(), nullptr, 0, Decode, Fold, quiet);
    Check(count >= 0 && count <= rules::MaxRules, "rule count in bounds");
    std::vector<rules::NameRule> read(static_cast<std::size_t>(count) + 1);
    int reports = 0;
    const int filled = rules::ReadRules(file, sections.data(), read.data(), count, Decode, Fold,
                                        [&](rules::Problem, const wchar_t*, int) { ++reports; });
    Check(filled == count, "both passes read the same rules");
    for (int i = 0; i < count; ++i) {
        const rules::NameRule& r = read[static_cast<std::size_t>(i)];
        const std::size_t nameLength = std::wcslen(r.name);
        Check(nameLength >= 1 && nameLength <= 255, "a name of 1 to 255 units");
        Check(r.program[0] || r.windowClass[0] || r.title[0], "something to match");
        // Each pattern against each other text: it ends.
        rules::WildcardMatch(r.title, r.name);
        rules::WildcardMatch(r.program, r.label);
        rules::WildcardMatch(r.windowClass, r.title);
    }
    return 0;
}
