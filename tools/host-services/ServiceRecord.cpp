// What the services received, kept apart from the services themselves: a
// host that exports none (the bare host) still links the test helpers.
#include "HostServices.h"

std::vector<MenuPropertyCall> MenuPropertyCalls;
std::vector<const char*> OtherServiceCalls;
std::vector<LogCall> LogCalls;
void (*OnMenuPropertyCall)(const MenuPropertyCall& call);
void (*OnOtherServiceCall)(const char* name);
void (*OnLogCall)(const LogCall& call);

HostString ToHostText(const std::string& text, [[maybe_unused]] UINT codePage) {
#ifdef _WIN64
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(units, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), units);
    return wide;
#else
    return text;
#endif
}

void ClearHostServiceCalls() {
    MenuPropertyCalls.clear();
    OtherServiceCalls.clear();
    LogCalls.clear();
}

long LastMenuFlags() {
    return MenuPropertyCalls.empty() ? -1 : static_cast<long>(MenuPropertyCalls.back().flags);
}
