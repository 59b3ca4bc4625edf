// The page part (engine/page-tables.h): the page and control tables and the open pages.
#include "engine/page-tables.h"

#include <algorithm>
#include <stdexcept>

#include "engine/control-kinds.h"
#include "engine/protocol.h"

namespace engine {

// Page 0 and control 0 belong to the main page, which is why clear sets the counters to 1 and
// addPage never hands out these two.
void PageTables::begin() {
    clear();
    Page& main = m_pages[0];
    main.kind = ENGINE_PAGE_MAIN;
    main.controls = {0};
}

void PageTables::clear() {
    for (Page& page : m_pages) {
        page = Page{};
    }
    m_controls.clear();
    m_nextPage = 1;
    m_nextIndex = 1;
    m_nextControl = 1;
    m_built = false;
}

// Sizes the table from the indexes that addPage has reserved, plus control 0. It must run after
// the last addPage and before the first nextControl. Running it again resets the controls and
// makes earlier references invalid.
bool PageTables::allocateControls() {
    if (m_nextIndex <= 0) {
        return false;
    }
    m_controls.assign(static_cast<size_t>(m_nextIndex), Control{});
    m_nextControl = 1;
    return true;
}

Page& PageTables::addPage(int pageId, int kind, int titleStringId, int focusControlId,
                          int controlCount) {
    // The check comes before any change, so a full table throws and leaves pages and counters as
    // they were.
    if (m_nextPage >= kPageTableSize) {
        throw std::length_error("page table full");
    }
    Page& page = m_pages[static_cast<size_t>(m_nextPage++)];
    page = Page{};
    page.pageId = pageId;
    page.kind = kind;
    page.title.stringId = titleStringId;
    page.focusControlId = focusControlId;
    // Reserves a run of consecutive indexes. After begin, a page with 3 controls gets 1 to 3 and a
    // following one with 30 gets 4 to 33.
    for (int i = 0; i < controlCount; ++i) {
        page.controls.push_back(m_nextIndex++);
    }
    return page;
}

Control& PageTables::nextControl(int id, int kind) {
    // Also throws when allocateControls has not run, since the table is then empty. With 49 slots,
    // 48 calls succeed.
    if (m_nextControl >= static_cast<int>(m_controls.size())) {
        throw std::length_error("more controls built than the pages hold");
    }
    Control& c = m_controls[static_cast<size_t>(m_nextControl++)];
    c = Control{};
    c.id = id;
    c.kind = kind;
    if (controlKind(kind).holdsValue()) {
        c.valueText = std::string();
        c.text.fixedText = std::string(); // the loaded value
    }
    return c;
}

Page* PageTables::findPage(int pageId) {
    for (Page& page : m_pages) {
        // A kind of -1 marks a slot to be skipped. If two pages share an id, the first one is
        // found.
        if (page.kind != -1 && page.pageId == pageId) {
            return &page;
        }
    }
    return nullptr;
}

Control* PageTables::control(int index) {
    return index >= 0 && index < static_cast<int>(m_controls.size())
               ? &m_controls[static_cast<size_t>(index)]
               : nullptr;
}

// Searches the page's own controls, because ids such as that of the OK button repeat on several
// pages.
int PageTables::findPageControlIndex(int pageId, int controlId) {
    if (pageId == -1 || controlId == -1) {
        return -1;
    }
    Page* page = findPage(pageId);
    if (!page) {
        return -1;
    }
    for (int index : page->controls) {
        Control* c = control(index);
        if (c && c->id == controlId) {
            return index;
        }
    }
    return -1;
}

Control* PageTables::findPageControl(int pageId, int controlId) {
    // A failed search gives -1, which control() turns into a null pointer.
    return control(findPageControlIndex(pageId, controlId));
}

FocusControl PageTables::pageFocusControl(int pageId) {
    Page* page = pageId == -1 ? nullptr : findPage(pageId);
    if (!page || page->focusControlId == -1) {
        return {};
    }
    Control* c = findPageControl(pageId, page->focusControlId);
    // If the page names a focus control it does not hold, the id is still returned, with the kind
    // -1.
    return {page->focusControlId, c ? c->kind : -1};
}

std::optional<std::string> PageTables::pageControlText(int pageId, int controlId) {
    Control* c = findPageControl(pageId, controlId);
    if (!c) {
        return std::nullopt;
    }
    return controlKind(c->kind).text(*c);
}

void PageTables::markOpen(int pageId) {
    if (!isPageOpen(pageId)) {
        m_openPages.push_back(pageId);
    }
}

bool PageTables::isPageOpen(int pageId) const {
    return pageId != -1 &&
           std::find(m_openPages.begin(), m_openPages.end(), pageId) != m_openPages.end();
}

void PageTables::closeOpenPage(int pageId) {
    std::vector<int> leaving = {pageId};
    // Child pages and tab pages leave with their parent.
    for (size_t i = 0; i < leaving.size(); ++i) {
        // Copied by value, because push_back may move the elements. The checks for pages already
        // listed keep pages that refer to each other from looping forever.
        const int parent = leaving[i];
        for (const Page& page : m_pages) {
            if (page.kind == ENGINE_PAGE_CHILD && page.parentPageId == parent &&
                std::find(leaving.begin(), leaving.end(), page.pageId) == leaving.end()) {
                leaving.push_back(page.pageId);
            }
        }
        if (Page* page = findPage(parent)) {
            for (int index : page->controls) {
                Control* c = control(index);
                for (int held : c ? controlKind(c->kind).heldPages(*c) : std::vector<int>{}) {
                    if (std::find(leaving.begin(), leaving.end(), held) == leaving.end()) {
                        leaving.push_back(held);
                    }
                }
            }
        }
    }
    for (int id : leaving) {
        m_openPages.erase(std::remove(m_openPages.begin(), m_openPages.end(), id),
                          m_openPages.end());
    }
}

} // namespace engine
