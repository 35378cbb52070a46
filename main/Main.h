// The title changer: the plugin's feature and what it tells the host about itself.
#pragma once

#include "../plugin/HostAbi.h"

#include <cstdint>

extern const HostChar* const PluginName;

// The plugin's commands, as the host numbers them in TTBEvent_Execute and
// the record.
enum CommandId : std::int32_t {
    SwitchCommand = 0,  // turns the feature on and off; its check mark shows which
    RenameCommand = 1,  // the title dialog for the foreground window
};

constexpr int CommandTableSize = 2;
extern const PluginCommandInfo CommandTable[CommandTableSize];

bool MainInit();
void MainUnload();
bool MainExecute(std::int32_t commandId, HostExecuteValue value);
// `message` is the host's 32-bit slot, of which the low 16 bits are the
// message.
void MainHook(std::uint32_t message, HostWParam wParam, HostLParam lParam);
