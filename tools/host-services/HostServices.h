// The host's side of the contract for our own hosts (the tests and the sample
// host): the nine services (HostServices.cpp, library host_services), which
// the program exports under their plain names (host-services.def) so that
// the plugin finds them in the main module, and the record of what they
// received (ServiceRecord.cpp, library host_service_record).
#pragma once

#include "../../plugin/HostAbi.h"

#include <windows.h>

#include <string>
#include <vector>

// Text in the host's form: 8-bit for the 32-bit DLL, UTF-16 for the 64-bit
// one. `text` is 8-bit in `codePage`; a 64-bit host passes the same
// characters in UTF-16.
using HostString = std::basic_string<HostChar>;
HostString ToHostText(const std::string& text, UINT codePage);

struct MenuPropertyCall {
    HostPluginId pluginHandle;
    int commandId;
    DWORD changeMask;
    DWORD flags;
    bool operator==(const MenuPropertyCall& o) const {
        return pluginHandle == o.pluginHandle && commandId == o.commandId &&
               changeMask == o.changeMask && flags == o.flags;
    }
};

struct LogCall {
    HostPluginId pluginHandle;
    DWORD level;
    std::wstring text;  // as UTF-16, whatever the host's form
};

// What the services received, in the order they received it.
extern std::vector<MenuPropertyCall> MenuPropertyCalls;
extern std::vector<LogCall> LogCalls;
// The names of the services the plugin never calls, as they were called.
extern std::vector<const char*> OtherServiceCalls;

void ClearHostServiceCalls();
// The flags of the last menu update, or -1 when none was sent.
long LastMenuFlags();

// Told of each call once it is recorded (the sample host updates its menu and
// prints the step); null for none.
extern void (*OnMenuPropertyCall)(const MenuPropertyCall& call);
extern void (*OnOtherServiceCall)(const char* name);
extern void (*OnLogCall)(const LogCall& call);
