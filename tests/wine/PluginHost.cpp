/*
 * Plays the host's side of a plugin: loading and unloading the DLL, text in the host's code page,
 * temporary directories with their files, and the message number for mouse events. LoadedPlugin
 * clears the record of host-service calls before each load and, on unload, frees the library until
 * it is no longer mapped, within a bound, so that no state carries into the next test.
 */
#include "PluginHost.h"

#include <stdexcept>

// Code page 932, in which the tests write their text.
HostString ToHost(const std::string& text) { return ToHostText(text, 932); }

std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    // Keeps everything up to the last backslash: "C:\t\tests.exe" gives "C:\t\". Without a
    // backslash, npos + 1 wraps to 0 and the result is empty.
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

LoadedPlugin::LoadedPlugin(const std::string& path) {
    // Cleared before the load, so that the record covers only this load.
    ClearHostServiceCalls();
    module = LoadLibraryA(path.c_str());
    if (!module) throw std::runtime_error("cannot load " + path);
    // A missing export leaves its entry null; the export tests say which.
    FindPluginExports(
        *this, [this](const char* name) { return GetProcAddress(module, name); },
        [](const char*) {});
}

LoadedPlugin::~LoadedPlugin() {
    if (!module) return;
    FreeLibrary(module);
    // A reference the plugin kept through an unload (so that none of its
    // frames returns into an unmapped library) would carry this load, and its
    // state, into the next test of the program: every test starts afresh.
    // Bounded: a library kept for good stays.
    HMODULE still = nullptr;
    // GetModuleHandleExW asks, without adding a reference, whether a loaded module still contains
    // that address; each round drops one reference kept past the first FreeLibrary, up to 16 more.
    for (int i = 0; i < 16 &&
                    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       reinterpret_cast<LPCWSTR>(module), &still) &&
                    still == module;
         ++i) {
        FreeLibrary(module);
    }
}

TempDirectory::TempDirectory() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Shared by every TempDirectory of the process; with the process id the names differ across
    // runs, and a name left from an earlier process only moves the counter on.
    static unsigned counter;
    for (;;) {
        path_ = std::string(base) + "nupero-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter) + "\\";
        if (CreateDirectoryA(path_.c_str(), nullptr)) return;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no temp directory");
    }
}

// Expects `dir` to end in a backslash; files are deleted and subdirectories emptied before the
// directory itself is removed, and failures are passed over.
static void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(dir + name + "\\");
            } else {
                DeleteFileA((dir + name).c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
}

TempDirectory::~TempDirectory() { RemoveTree(path_); }

std::string TempDirectory::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = path_ + name;
    // CREATE_ALWAYS replaces a file already there.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// Registering the same string gives every caller in the session the same number, so the tests and
// the plugin agree on it.
UINT HMouseActionMessage() { return RegisterWindowMessageA("TTBase HMouse Action"); }
