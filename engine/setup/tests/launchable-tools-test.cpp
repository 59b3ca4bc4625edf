// The setup engine's menus from its tools table: a table whose rows have command ids of their
// own builds the menus; a command id given twice (by two rows, or by a row and one of the
// engine's other commands) fails them, so that no command is left that cannot be reached.
#include <gtest/gtest.h>

#include "setup-engine.h"

namespace {

using setup::LaunchableTool;

std::vector<LaunchableTool> shippedWith(int commandId) {
    const std::span<const LaunchableTool> shipped = setup::launchableTools();
    std::vector<LaunchableTool> rows(shipped.begin(), shipped.end());
    rows.push_back({commandId, 20, -1, ENGINE_NO_TOOLBAR_IMAGE, setup::kRuleSelected,
                    "MenuSetting_FuncInfo", setup::ToolKind::Program,
                    setup::ToolArguments::ModelAddress, false, false});
    return rows;
}

bool menusBuild(const std::vector<LaunchableTool>& rows) {
    setup::SetupEngine engine(rows);
    engine::Framework fw(engine);
    engine::MenuBuilder menus;
    return engine.buildMenus(fw, menus);
}

TEST(SetupToolsTable, EveryCommandIdOfTheMenusIsGivenOnce) {
    const std::span<const LaunchableTool> shipped = setup::launchableTools();
    EXPECT_TRUE(menusBuild({shipped.begin(), shipped.end()}));
    EXPECT_TRUE(menusBuild(shippedWith(30015)));
    EXPECT_FALSE(menusBuild(shippedWith(30007))) << "a shipped tool's id";
    EXPECT_FALSE(menusBuild(shippedWith(30011))) << "the password change's id";
}

} // namespace
