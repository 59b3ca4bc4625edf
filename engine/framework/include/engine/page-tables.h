// The engine's page part: the page and control tables the engine's builders fill once (record 0
// is the main page with its one control, the main list), looked up by page and control id, and
// the list of the pages the shell shows. A Framework owns one (Framework::pageTables()); the state
// blocks, rules and events of the controls are their kinds' (engine/control-kinds.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"

namespace engine {

class PageTables {
public:
    // Starts the tables afresh: only record 0, the main page with control index 0.
    void begin();
    // Frees the tables (and leaves the open pages as they are).
    void clear();
    // The tables and the open pages as a freshly loaded library holds them.
    void reset() {
        clear();
        m_openPages.clear();
    }
    // The control table, with as many records as the pages hand out indexes; false for none.
    bool allocateControls();
    // Whether the tables were built whole.
    bool built() const { return m_built; }
    void setBuilt() { m_built = true; }

    // During the page builder: the page record of a new page (record 1, 2, ... in order); throws
    // std::length_error when the table is full.
    Page& addPage(int pageId, int kind, int titleStringId, int focusControlId, int controlCount);
    // During the control builder: the next control record (index 1, 2, ...), set to its id and
    // kind with the builders' defaults; throws std::length_error past the pages' controls.
    Control& nextControl(int id, int kind);

    Page& mainPage() { return m_pages[0]; }
    const std::array<Page, kPageTableSize>& pages() const { return m_pages; }
    Page* findPage(int pageId);
    Control* control(int index);
    int controlCount() const { return static_cast<int>(m_controls.size()); }
    Control* findPageControl(int pageId, int controlId);
    int findPageControlIndex(int pageId, int controlId);
    FocusControl pageFocusControl(int pageId);
    // The text a control of the page holds as its kind gives it; nothing without one.
    std::optional<std::string> pageControlText(int pageId, int controlId);

    // The pages the shell shows.
    bool isPageOpen(int pageId) const;
    void markOpen(int pageId);
    // Takes a page out of the open pages, with its child and tab pages.
    void closeOpenPage(int pageId);
    void clearOpenPageList() { m_openPages.clear(); }
    const std::vector<int>& openPages() const { return m_openPages; }

private:
    std::array<Page, kPageTableSize> m_pages;
    int m_nextPage = 1;
    int m_nextIndex = 1;   // control indexes handed out to pages
    int m_nextControl = 1; // control records handed out to the builders
    std::vector<Control> m_controls;
    bool m_built = false;
    std::vector<int> m_openPages;
};

} // namespace engine
