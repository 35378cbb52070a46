// The services as a host exports them: each records its call and tells the
// host; only the menu property is the plugin's to call.
#include "HostServices.h"

#include "../../plugin/HostAbi.h"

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

// The plugin must never call the other eight; their forms are the host's.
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
UNCALLED_SERVICE(TTBPlugin_WriteLog)
UNCALLED_SERVICE(TTBPlugin_ExecuteCommand)
