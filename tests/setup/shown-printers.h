// The setup engine's printer list as the shell shows it, built from the engine's list messages
// that a test's host delivered.
#pragma once

#include <string>
#include <vector>

#include "engine-host.h"

namespace setuptest {

struct ShownPrinter {
    std::string model, address;
    int image = -1;
};

// Applies a list message to the shown list, kept in the engine's row order (the shell shows it
// last first): a definition of every row replaces the list, a single row is added to it. Other
// messages leave it alone.
inline void applyListMessage(const enginetest::Message& m, std::vector<ShownPrinter>& shown) {
    if (m.code != ENGINE_MSG_LIST_REFRESH && m.code != ENGINE_MSG_LIST_DEFINE) {
        return;
    }
    if (m.list.redefine) {
        shown.clear();
        for (size_t r = 0; r < m.list.rows.size(); ++r) {
            shown.push_back({m.list.rows[r].at(0), m.list.rows[r].at(1), m.list.images[r]});
        }
    } else if (!m.list.rows.empty()) {
        shown.push_back({m.list.rows[0].at(0), m.list.rows[0].at(1), m.list.images[0]});
    }
}

} // namespace setuptest
