// The services as a host exports them: each records its call and tells the
// host; only the menu property is the plugin's to call.
#include "HostServices.h"

#include "../../plugin/HostAbi.h"

#include <cwchar>
#include <type_traits>

extern "C" std::int32_t __stdcall TTBPlugin_SetMenuProperty(HostPluginId pluginHandle,
                                                            std::int32_t commandId,
                                                            std::uint32_t changeMask,
                                                            std::uint32_t flags) {
    MenuPropertyCalls.push_back({pluginHandle, commandId, changeMask, flags});
    if (OnMenuPropertyCall) OnMenuPropertyCall(MenuPropertyCalls.back());
    return TRUE;
}
static_assert(std::is_same_v<decltype(&TTBPlugin_SetMenuProperty), TTBPlugin_SetMenuPropertyFn>,
              "the service as the plugin calls it");

extern "C" void __stdcall TTBPlugin_WriteLog(HostPluginId pluginHandle, std::uint32_t level,
                                             const HostChar* text) {
    std::wstring wide;
#ifdef _WIN64
    wide = text ? text : L"";
#else
    // A 32-bit host's text is in the system's code page.
    if (text) {
        const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        wide.resize(units > 0 ? units : 1);
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
        wide.resize(wcslen(wide.c_str()));
    }
#endif
    LogCalls.push_back({pluginHandle, level, wide});
    if (OnLogCall) OnLogCall(LogCalls.back());
}
static_assert(std::is_same_v<decltype(&TTBPlugin_WriteLog), TTBPlugin_WriteLogFn>,
              "the service as the plugin calls it");

// The plugin never calls the other seven; their forms are the host's.
#define UNCALLED_SERVICE(name)                             \
    extern "C" void WINAPI name() {                        \
        OtherServiceCalls.push_back(#name);                \
        if (OnOtherServiceCall) OnOtherServiceCall(#name); \
    }
UNCALLED_SERVICE(TTBPlugin_GetAllPluginInfo)
UNCALLED_SERVICE(TTBPlugin_FreePluginInfoArray)
UNCALLED_SERVICE(TTBPlugin_GetPluginInfo)
UNCALLED_SERVICE(TTBPlugin_SetPluginInfo)
UNCALLED_SERVICE(TTBPlugin_FreePluginInfo)
UNCALLED_SERVICE(TTBPlugin_SetTaskTrayIcon)
UNCALLED_SERVICE(TTBPlugin_ExecuteCommand)
