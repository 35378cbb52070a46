/*
 * Walks a module's PE image to list its import slots and its exports, and patches import slots in
 * place. ImportHook points one named import at a replacement and writes back what it found when
 * destroyed; ImportCallCounter points every slot at a small generated thunk that adds one to that
 * entry's count and jumps on through the saved original. Both write through WriteSlot, which lifts
 * the page's protection for the write. Each restores the value it saw, so watchers of the same
 * slot must be undone in the reverse order of their installation.
 */
#include "ImportHooks.h"

#include <cstring>
#include <stdexcept>

namespace {

unsigned char* Base(HMODULE module) { return reinterpret_cast<unsigned char*>(module); }

// e_lfanew is the offset from the image base to the NT headers.
IMAGE_NT_HEADERS* Headers(HMODULE module) {
    return reinterpret_cast<IMAGE_NT_HEADERS*>(
        Base(module) + reinterpret_cast<IMAGE_DOS_HEADER*>(module)->e_lfanew);
}

}  // namespace

std::vector<ImportSlot> ListImports(HMODULE module) {
    unsigned char* base = Base(module);
    const IMAGE_DATA_DIRECTORY& dir =
        Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<ImportSlot> slots;
    // A module with no import directory gives an empty list.
    if (!dir.VirtualAddress) return slots;
    // The descriptor array ends at the entry whose Name is zero.
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         desc->Name; ++desc) {
        const char* dll = reinterpret_cast<const char*>(base + desc->Name);
        // Names come from OriginalFirstThunk, which keeps them after the loader overwrites
        // FirstThunk with addresses; without it FirstThunk is read for the names too.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        auto* iat = reinterpret_cast<void**>(base + desc->FirstThunk);
        // The name table and the slots advance together; a zero entry ends one DLL's list.
        for (; names->u1.AddressOfData; ++names, ++iat) {
            // Imports by ordinal have no name and all share this one, so a hook by name never
            // matches them.
            std::string function = "#ordinal";
            if (!IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                function =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            }
            slots.push_back({dll, function, iat});
        }
    }
    return slots;
}

// The page's previous protection is put back after the single pointer is written.
void WriteSlot(void** slot, void* value) {
    DWORD old;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

// The module must have an export directory: its address is used without a check for zero.
ExportList ListExports(HMODULE module) {
    unsigned char* base = Base(module);
    auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(
        base +
        Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    ExportList list;
    list.library = reinterpret_cast<const char*>(base + exports->Name);
    // The count covers every slot of the address table, those exported by ordinal alone included,
    // so it can exceed the number of names.
    list.functionCount = exports->NumberOfFunctions;
    auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        list.names.push_back(reinterpret_cast<const char*>(base + names[i]));
    }
    return list;
}

DllEntryPoint EntryPointOf(HMODULE module) {
    return reinterpret_cast<DllEntryPoint>(Base(module) +
                                           Headers(module)->OptionalHeader.AddressOfEntryPoint);
}

// The first import of that name is taken, from whichever DLL lists it first; original_ keeps what
// the slot held, which may be another watcher's thunk. With no match the constructor throws and
// nothing is patched.
ImportHook::ImportHook(HMODULE module, const char* function, void* replacement) {
    for (const ImportSlot& s : ListImports(module)) {
        if (s.function == function) {
            slot_ = s.slot;
            original_ = *s.slot;
            WriteSlot(slot_, replacement);
            return;
        }
    }
    throw std::runtime_error(std::string("the plugin does not import ") + function);
}

ImportHook::~ImportHook() { WriteSlot(slot_, original_); }

struct ImportCallCounter::Entry {
    std::string name;
    void** slot;
    void* original;
    volatile LONG count;
};

ImportCallCounter::ImportCallCounter(HMODULE module) {
    const std::vector<ImportSlot> slots = ListImports(module);
    // Reserved up front so that entries never move: each thunk holds the addresses of its entry's
    // count and original.
    entries_.reserve(slots.size());
    for (const ImportSlot& s : slots) {
        entries_.push_back({s.dll + "!" + s.function, s.slot, *s.slot, 0});
    }

#ifdef _WIN64
    // Per import: count, then jump on to the original, leaving the stack and
    // the argument registers alone, so that it works for any signature:
    // "mov r11, &count; lock inc dword [r11]; mov r11, &original; jmp [r11]"
    // (r11 is scratch across calls in the x64 convention).
    constexpr size_t thunkSize = 32;
#else
    // The same: "lock inc dword [count]; jmp [original]".
    constexpr size_t thunkSize = 16;
#endif
    // The extra byte keeps the size above zero for a module without imports, for which
    // VirtualAlloc would otherwise fail.
    thunks_ =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, entries_.size() * thunkSize + 1,
                                                 MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    // Thunk i starts at i times thunkSize; the two addresses are copied into it at the offsets
    // shown.
    for (size_t i = 0; i < entries_.size(); ++i) {
        unsigned char* t = thunks_ + i * thunkSize;
        const auto count = reinterpret_cast<uintptr_t>(&entries_[i].count);
        const auto target = reinterpret_cast<uintptr_t>(&entries_[i].original);
#ifdef _WIN64
        t[0] = 0x49, t[1] = 0xBB, std::memcpy(t + 2, &count, 8);
        t[10] = 0xF0, t[11] = 0x41, t[12] = 0xFF, t[13] = 0x03;
        t[14] = 0x49, t[15] = 0xBB, std::memcpy(t + 16, &target, 8);
        t[24] = 0x41, t[25] = 0xFF, t[26] = 0x23;
#else
        t[0] = 0xF0, t[1] = 0xFF, t[2] = 0x05, std::memcpy(t + 3, &count, 4);
        t[7] = 0xFF, t[8] = 0x25, std::memcpy(t + 9, &target, 4);
#endif
        // The slot now leads to the thunk, which reads the original through entries_[i].original
        // at each call.
        WriteSlot(entries_[i].slot, t);
    }
}

// Every slot is restored before the thunks are freed, so that later calls through the table never
// reach freed memory.
ImportCallCounter::~ImportCallCounter() {
    for (Entry& e : entries_) WriteSlot(e.slot, e.original);
    VirtualFree(thunks_, 0, MEM_RELEASE);
}

std::vector<std::string> ImportCallCounter::Called() const {
    std::vector<std::string> called;
    for (const Entry& e : entries_) {
        // Each name in import-table order whose count is nonzero, that is, called at least once.
        if (e.count) called.push_back(e.name);
    }
    return called;
}
