// The settings file's encodings. People save it from Notepad in whatever it
// offers: UTF-8 with or without a byte order mark, UTF-16 with one, or the
// system's code page (932 on a Japanese system). The INI rules read 8-bit
// text, so UTF-16 becomes UTF-8 first; values are made UTF-16 as they are
// taken. Plain functions, so they build and test without Windows.
#pragma once

#include <cstddef>

namespace settings {

enum class Encoding { CodePage, Utf8, Utf16LittleEndian, Utf16BigEndian };

struct Detected {
    Encoding encoding = Encoding::CodePage;
    std::size_t markBytes = 0;  // the byte order mark, skipped
};

// By the byte order mark; without one, UTF-8 when the bytes read as UTF-8
// (ASCII does: either way it reads the same), else the code page.
Detected DetectEncoding(const unsigned char* bytes, std::size_t size);

// UTF-16 bytes (after the mark) as UTF-8 into `out`, which holds 3 bytes for
// every 2 of input, up to the first NUL unit; an unpaired surrogate becomes
// U+FFFD. The result is the bytes written.
std::size_t Utf16ToUtf8(const unsigned char* bytes, std::size_t size, bool bigEndian, char* out);

// UTF-8 text as UTF-16 into `out`, `capacity` units with the terminator; a
// byte that starts no valid sequence becomes U+FFFD. -1 when it does not fit.
int Utf8ToUtf16(const char* text, std::size_t size, wchar_t* out, int capacity);

// Where the text stops being text: the offset of the first NUL byte (of the
// first NUL unit in UTF-16), or `size` when there is none.
std::size_t TextEnd(const unsigned char* bytes, std::size_t size, Encoding encoding);

// Whether the text ends inside a character: an odd byte of UTF-16, or a
// sequence of UTF-8 cut short.
bool EndsInsideACharacter(const unsigned char* bytes, std::size_t size, Encoding encoding);

}  // namespace settings
