#include "IniFile.h"

namespace {

// Share everything: a settings file that another program has open for
// writing should still be readable when it allows that.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name is in the host's text form; only that form is built into the DLL.
[[maybe_unused]] HANDLE OpenForReading(const char* fileName) {
    return CreateFileA(fileName, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
[[maybe_unused]] HANDLE OpenForReading(const wchar_t* fileName) {
    return CreateFileW(fileName, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

IniFile::IniFile(const HostChar* fileName) {
    if (!fileName) return;
    FileHandle file(OpenForReading(fileName));
    if (!file.valid()) return;

    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > MAXLONG) return;

    HeapBlock text(GetProcessHeap(), static_cast<SIZE_T>(size.QuadPart));
    if (!text) return;

    // A read error makes the file count as absent; a file that shrank while
    // being read gives what it still held.
    DWORD total = 0;
    while (total < size.QuadPart) {
        DWORD got = 0;
        if (!ReadFile(file.get(), text.get<char>() + total,
                      static_cast<DWORD>(size.QuadPart) - total, &got, nullptr)) {
            return;
        }
        if (got == 0) break;
        total += got;
    }
    if (total == 0) return;
    fileBytes_ = total;
    const auto* bytes = text.get<const unsigned char>();
    const settings::Detected detected = settings::DetectEncoding(bytes, total);
    encoding_ = detected.encoding;
    const std::size_t body = total - detected.markBytes;
    nulAt_ = detected.markBytes + settings::TextEnd(bytes + detected.markBytes, body, encoding_);
    cutShort_ = nulAt_ == total &&
                settings::EndsInsideACharacter(bytes + detected.markBytes, body, encoding_);
    if (encoding_ == settings::Encoding::Utf16LittleEndian ||
        encoding_ == settings::Encoding::Utf16BigEndian) {
        // The INI rules read 8-bit text: 3 bytes of UTF-8 at most for 2 of UTF-16.
        HeapBlock utf8(GetProcessHeap(), body / 2 * 3 + 1);
        if (!utf8) return;
        size_ = settings::Utf16ToUtf8(bytes + detected.markBytes, body,
                                      encoding_ == settings::Encoding::Utf16BigEndian,
                                      utf8.get<char>());
        text_ = std::move(utf8);
        return;
    }
    text_ = std::move(text);
    size_ = total;
    textStart_ = detected.markBytes;
}

std::int32_t IniFile::ReadInteger(const char* section, const char* key,
                                  std::int32_t defaultValue) const {
    return ini::ReadInteger(Text(), section, key, defaultValue);
}

bool IniFile::ReadBool(const char* section, const char* key, bool defaultValue) const {
    return ini::ReadBool(Text(), section, key, defaultValue);
}
