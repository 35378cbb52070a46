// What the services received, kept apart from the services themselves: a
// host that exports none (the bare host) still links the test helpers.
#include "HostServices.h"

std::vector<MenuPropertyCall> MenuPropertyCalls;
std::vector<const char*> OtherServiceCalls;
void (*OnMenuPropertyCall)(const MenuPropertyCall& call);
void (*OnOtherServiceCall)(const char* name);

void ClearHostServiceCalls() {
    MenuPropertyCalls.clear();
    OtherServiceCalls.clear();
}

long LastMenuFlags() {
    return MenuPropertyCalls.empty() ? -1 : static_cast<long>(MenuPropertyCalls.back().flags);
}
