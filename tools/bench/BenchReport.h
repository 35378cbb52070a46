// One line per figure, with its goal and whether it holds.
#pragma once

#include "../../plugin/HostAbi.h"
#include "../host-services/HostServices.h"

#include <cstdio>
#include <string>

inline void Report(const char* name, double value, const char* unit, double goal,
                   bool atMost = true) {
    const bool holds = atMost ? value <= goal : value >= goal;
    std::printf("%-44s %10.3f %-6s goal %s %-8g %s\n", name, value, unit,
                atMost ? "<=" : ">=", goal, holds ? "holds" : "MISSED");
}

inline void ReportCount(const char* name, long count, long goal) {
    std::printf("%-44s %10ld %-6s goal <= %-8ld %s\n", name, count, "instr", goal,
                count >= 0 && count <= goal ? "holds" : "MISSED");
}

// KeepTitle=1: how soon a name comes back, and what keeping names costs the
// host, and names by rule. `dir` is the benchmark's folder, with a trailing
// backslash; `only` "kept" for every figure, "heard" for those of names
// heard back at once, "rules" for those of names by rule.
void KeptNameFigures(const PluginExports& plugin, const std::string& dir, const std::string& only);
