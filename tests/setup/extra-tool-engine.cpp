// The setup engine with one feature tool more than it ships with: the shipped rows of the tools
// table and a row of its own, and nothing else. With its menu text in a string module and its
// section in Brisolt.ini, that row is a tool the setup tool offers and starts.
#include "extra-tool.h"
#include "setup-engine.h"

namespace {

std::vector<setup::LaunchableTool> tools() {
    const std::span<const setup::LaunchableTool> shipped = setup::launchableTools();
    std::vector<setup::LaunchableTool> rows(shipped.begin(), shipped.end());
    rows.push_back({extratool::kCommand, extratool::kText, -1, ENGINE_NO_TOOLBAR_IMAGE,
                    setup::kRuleSelected | setup::kRuleProgramExists | setup::kRuleToolIdle |
                        setup::kRulePrinterReady,
                    extratool::kSection, setup::ToolKind::Program,
                    setup::ToolArguments::ModelAddress, true, true});
    return rows;
}

setup::SetupEngine g_engine(tools());
engine::Framework g_framework(g_engine);

} // namespace

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return setup::engineEntry(g_engine, g_framework, owner, request, param, replies, callback);
}
