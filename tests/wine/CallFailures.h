// Making the plugin's Windows calls fail, one at a time, as they fail for
// real: the documented failure value, the last error set, the arguments
// removed from the stack as the real function removes them. Generalises
// running out of memory to every call that can fail.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Every call the plugin makes through its import table to a function that
// can fail, and to the version functions it obtains by name, is counted
// while the object lives; the `n`-th of them since FailAt(n) fails instead of
// running. One object at a time.
class CallFailures {
public:
    explicit CallFailures(HMODULE plugin);
    ~CallFailures();
    CallFailures(const CallFailures&) = delete;
    CallFailures& operator=(const CallFailures&) = delete;

    void FailAt(int n);                    // 0 fails none; counting starts afresh
    void FailFirst(const char* function);  // the next call of that function fails
    void Stop();        // nothing fails or counts until the next FailAt or Resume
    void Resume();      // counting goes on where Stop left it
    int Calls() const;  // failable calls since the last FailAt
    // The function made to fail, null while none has.
    const char* Failed() const;

    // The plugin's imports that are never made to fail, with the reason: no
    // failure value, a false that is an answer, or used only by the run-time.
    static const std::vector<std::pair<std::string, std::string>>& PassThrough();
    // The functions that can be made to fail.
    static std::vector<std::string> Failable();

private:
    std::vector<std::pair<void**, void*>> patched_;
};
