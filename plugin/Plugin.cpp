// The exports the host calls for the plugin's life. They record what the host
// hands over and pass the call on; the plugin is built without exceptions, so
// nothing can unwind into the host.
#include "HostAbi.h"
#include "PluginState.h"

#include "../main/Main.h"

extern "C" HostBool __stdcall TTBEvent_Init(const HostChar* fileName, HostPluginId pluginHandle) {
    SetPluginFileName(fileName);
    PluginHandle = pluginHandle;

    // Every name is looked up, in order, and kept as it comes, null or not.
    const HMODULE host = GetModuleHandleA(nullptr);
    for (int i = 0; i < static_cast<int>(HostService::Count); ++i) {
        HostServices.entry[i] = GetProcAddress(host, HostServiceNames[i]);
    }
    return MainInit() ? HostTrue : HostFalse;
}

extern "C" void __stdcall TTBEvent_Unload() { MainUnload(); }

extern "C" HostBool __stdcall TTBEvent_Execute(std::int32_t commandId, HostExecuteValue value) {
    return MainExecute(commandId, value) ? HostTrue : HostFalse;
}

extern "C" void __stdcall TTBEvent_WindowsHook(std::uint32_t message, HostWParam wParam,
                                               HostLParam lParam) {
    // The whole slot: the title changer matches its low 16 bits.
    MainHook(message, wParam, lParam);
}
