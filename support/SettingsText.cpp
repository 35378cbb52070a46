/*
 * Checks and converts the settings file's text. DetectEncoding goes by a byte order mark, else by
 * whether every sequence before the first NUL is valid UTF-8. Utf16ToUtf8 turns UTF-16 into UTF-8
 * through PutUtf8, and Utf8ToUtf16 turns UTF-8 into terminated UTF-16. DetectEncoding, Utf8ToUtf16
 * and EndsInsideACharacter all decode through Utf8Sequence, which reports a sequence cut off by
 * the end apart from an invalid one.
 */
#include "SettingsText.h"

namespace settings {
namespace {

// The length of the valid UTF-8 sequence at `p`, or 0; `cut` when the text
// ends inside one that is valid so far.
std::size_t Utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t& c, bool& cut) {
    cut = false;
    const unsigned char b = p[0];
    std::size_t n;
    char32_t min;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. For
        // example, C3 A9 gives c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        // `cut` is set only when every continuation byte before the end was valid.
        if (p + i >= end) {
            cut = true;
            return 0;
        }
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    return n;
}

unsigned Unit(const unsigned char* p, bool bigEndian) {
    // Joins two bytes into one unit in the given order: bytes 3D D8 read little-endian give
    // 0xD83D.
    return bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

// Writes 1 to 4 bytes and returns the position after them. The caller must pass c at most
// 0x10FFFF.
char* PutUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

Detected DetectEncoding(const unsigned char* bytes, std::size_t size) {
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return {Encoding::Utf8, 3};
    }
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return {Encoding::Utf16LittleEndian, 2};
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return {Encoding::Utf16BigEndian, 2};
    // Only the bytes before the first NUL decide, so whatever follows a NUL cannot make the file
    // the code page.
    const unsigned char* const end = bytes + TextEnd(bytes, size, Encoding::Utf8);
    for (const unsigned char* p = bytes; p < end;) {
        char32_t c;
        bool cut;
        const std::size_t n = Utf8Sequence(p, end, c, cut);
        if (cut) break;  // a file cut short is still the UTF-8 it was
        // A single invalid sequence anywhere makes the whole file the code page.
        if (n == 0) return {Encoding::CodePage, 0};
        p += n;
    }
    return {Encoding::Utf8, 0};
}

std::size_t Utf16ToUtf8(const unsigned char* bytes, std::size_t size, bool bigEndian, char* out) {
    char* const start = out;
    // An odd trailing byte is never read, since a unit needs both bytes.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char32_t c = Unit(bytes + i, bigEndian);
        if (c == 0) break;
        // A high surrogate pairs only when a whole next unit exists. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < size) {
            const unsigned low = Unit(bytes + i + 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Any lone surrogate becomes U+FFFD, 3 bytes for 2 read; a pair gives 4 bytes for 4. That
        // keeps the output within 3 bytes per 2.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out = PutUtf8(out, c);
    }
    return static_cast<std::size_t>(out - start);
}

int Utf8ToUtf16(const char* text, std::size_t size, wchar_t* out, int capacity) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + size;
    int n = 0;
    while (p < end) {
        char32_t c;
        bool cut;
        std::size_t length = Utf8Sequence(p, end, c, cut);
        // Only one byte is skipped, so decoding picks up again at the next byte. A cut E2 82 at
        // the end gives two U+FFFD.
        if (length == 0) {
            c = 0xFFFD;
            length = 1;
        }
        p += length;
        const int units = c >= 0x10000 ? 2 : 1;
        // One unit is kept for the terminator. With capacity 3, a third character fails at 2 + 1
        // >= 3.
        if (n + units >= capacity) return -1;
        if (units == 2) {
            out[n++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<wchar_t>(c);
        }
    }
    // Reached with n = 0 when capacity is 0 or less and the input is empty.
    if (n >= capacity) return -1;
    out[n] = L'\0';
    return n;
}

std::size_t TextEnd(const unsigned char* bytes, std::size_t size, Encoding encoding) {
    if (encoding == Encoding::Utf16LittleEndian || encoding == Encoding::Utf16BigEndian) {
        std::size_t i = 0;
        while (i + 1 < size && (bytes[i] != 0 || bytes[i + 1] != 0)) i += 2;
        // Without a whole NUL unit, the full size counts, an odd last byte included.
        return i + 1 < size ? i : size;
    }
    std::size_t i = 0;
    while (i < size && bytes[i] != 0) ++i;
    return i;
}

bool EndsInsideACharacter(const unsigned char* bytes, std::size_t size, Encoding encoding) {
    if (encoding == Encoding::Utf16LittleEndian || encoding == Encoding::Utf16BigEndian) {
        return size % 2 != 0;
    }
    // Code-page text is never checked for a cut double-byte character.
    if (encoding != Encoding::Utf8) return false;
    // The last sequence's lead byte is at most 3 bytes back.
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const unsigned char* p = bytes + size - back;
        // Steps back over continuation bytes to the last lead byte. When four of them end the
        // text, the result is false.
        if ((*p & 0xC0) == 0x80) continue;
        char32_t c;
        bool cut;
        Utf8Sequence(p, bytes + size, c, cut);
        return cut;
    }
    return false;
}

}  // namespace settings
