// Read-only INI file: takes the whole file into memory when constructed and
// answers reads from that copy by the rules of IniRules.h, in whichever
// encoding it was saved (SettingsText.h).
#pragma once

#include "../plugin/HostAbi.h"
#include "IniRules.h"
#include "SettingsText.h"
#include "Win32Handles.h"

#include <cstdint>

class IniFile {
public:
    // A null name, or one that designates no readable file (absent, a
    // directory, locked by another process, unreadable), leaves the reader
    // without sections.
    explicit IniFile(const HostChar* fileName);

    std::int32_t ReadInteger(const char* section, const char* key, std::int32_t defaultValue) const;
    bool ReadBool(const char* section, const char* key, bool defaultValue) const;

    // The text as the rules read it: UTF-16 made UTF-8, the mark skipped.
    ini::TextView Text() const {
        return {text_.get<const char>() + textStart_, size_ - textStart_};
    }
    settings::Encoding Encoding() const { return encoding_; }
    // The file's size in bytes.
    std::size_t FileBytes() const { return fileBytes_; }
    // Where a NUL ends the text, in bytes of the file; none: FileBytes().
    std::size_t NulAt() const { return nulAt_; }
    // The file ends inside a character: it was cut short.
    bool CutShort() const { return cutShort_; }

private:
    HeapBlock text_;
    std::size_t size_ = 0;
    std::size_t textStart_ = 0;
    settings::Encoding encoding_ = settings::Encoding::CodePage;
    std::size_t fileBytes_ = 0;
    std::size_t nulAt_ = 0;
    bool cutShort_ = false;
};
