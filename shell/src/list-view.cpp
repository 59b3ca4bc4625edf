// Copying list definitions and rendering them into tree widgets.
#include "list-view.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

#include "block-lock.h"
#include "images.h"
#include "text.h"

namespace shell {

namespace {

// These bits count only when set in both a row's stateMask and its state.
constexpr UINT kStateFocused = 0x1;
constexpr UINT kStateSelected = 0x2;

Qt::Alignment columnAlignment(int format) {
    // Only the low two bits hold the alignment; other format flags are masked off, and an
    // unmatched value aligns left.
    switch (format & 3) {
    case ENGINE_LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ENGINE_LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// Everything is copied out of the engine's block, so the result stays usable after the lock ends.
// shownColumns gives the cells per row when the definition keeps the present columns; a null
// definition gives empty content.
ListContent copyListDefinition(const Variant& variant, const ENGINE_LIST_DEFINITION* definition,
                               int shownColumns) {
    ListContent content;
    if (definition == nullptr) {
        return content;
    }
    BlockLock lock(definition);
    content.redefineColumns = definition->redefineColumns != 0;
    content.style = definition->style;
    content.extendedStyle = definition->extendedStyle;
    int columnCount = definition->columnCount > 0 ? definition->columnCount : 0;
    if (content.redefineColumns && definition->columns != nullptr) {
        for (int i = 0; i < columnCount; ++i) {
            const ENGINE_LIST_COLUMN& c = definition->columns[i];
            ListColumn column;
            column.title = text::fromEngine(variant, c.title, text::kBlockUnits);
            column.mask = c.mask;
            column.format = c.format;
            column.width = c.width;
            column.subItem = c.subItem;
            content.columns.append(column);
        }
    }
    // A row carries no cell count of its own. A definition with 3 new columns is read as 3 cells
    // per row; one that keeps the columns of a 5-column view is read as 5.
    int cellCount = content.redefineColumns ? int(content.columns.size()) : shownColumns;
    if (definition->rows == nullptr) {
        return content;
    }
    for (int r = 0; r < definition->rowCount; ++r) {
        const ENGINE_LIST_ROW* source = definition->rows[r];
        ListRow row;
        // A null row is still appended, as an empty one, so that row numbers stay in step with the
        // definition.
        if (source != nullptr) {
            row.mask = source->mask;
            row.image = source->image;
            row.stateMask = source->stateMask;
            row.state = source->state;
            row.selected = source->selected != 0;
            for (int j = 0; j < cellCount; ++j) {
                row.cells.append(source->cells ? text::fromEngine(variant, source->cells[j].text,
                                                                  text::kBlockUnits)
                                               : QString());
            }
        }
        content.rows.append(row);
    }
    return content;
}

void writeLayoutEvent(const Variant& variant, const ColumnLayout& layout, ENGINE_UI_EVENT& event) {
    event.kind = ENGINE_EVENT_COLUMN_LAYOUT;
    int32_t* position = variant.layoutColumns == ENGINE_LAYOUT_COLUMNS
                            ? event.data.layout.position
                            : event.data.layoutAnsi.position;
    int32_t* width = variant.layoutColumns == ENGINE_LAYOUT_COLUMNS ? event.data.layout.width
                                                                    : event.data.layoutAnsi.width;
    // Every entry the variant has is written, with 0 where the layout is shorter, so nothing left
    // over in the event reaches the engine.
    for (int j = 0; j < variant.layoutColumns; ++j) {
        position[j] = j < layout.position.size() ? layout.position.at(j) : 0;
        width[j] = j < layout.width.size() ? layout.width.at(j) : 0;
    }
}

ListViewState::ListViewState(QTreeWidget* view, int layoutColumns, int titleColumns, bool mainList)
    : m_view(view), m_layoutColumns(layoutColumns), m_titleColumns(titleColumns),
      m_mainList(mainList) {
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setIconSize(images::kSmallSize);
    // The widget must not reorder rows itself: the row numbers reported by selectionText() and
    // firstSelectedRow() are positions in the view.
    m_view->setSortingEnabled(false);
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionsClickable(true);
    m_view->header()->setSectionsMovable(false);
}

// A definition with new columns replaces the whole content; one without them only adds its rows on
// top. Returns the view type taken from the style bits.
int ListViewState::apply(const ListContent& content) {
    if (content.redefineColumns) {
        QStringList titles;
        for (const ListColumn& c : content.columns) {
            titles.append(c.title);
        }
        QStringList shownTitles;
        for (int i = 0; i < m_view->columnCount(); ++i) {
            shownTitles.append(m_view->headerItem()->text(i));
        }
        // The sort mark survives a fresh listing under the same titles and is forgotten when the
        // titles differ, since the column number may then mean something else.
        if (titles != shownTitles) {
            m_sortColumn = -1;
        }
        m_view->clear();
        // Extended styles add up over definitions, so header dragging, once allowed, stays allowed
        // when a later definition lacks the bit.
        m_extendedStyle |= content.extendedStyle;
        m_view->header()->setSectionsMovable((m_extendedStyle & ENGINE_LVS_EX_HEADERDRAGDROP) != 0);
        int n = int(content.columns.size());
        m_view->setColumnCount(n);
        auto* header = new QTreeWidgetItem;
        for (int i = 0; i < n; ++i) {
            const ListColumn& c = content.columns.at(i);
            header->setText(i, (c.mask & ENGINE_LVCF_TEXT) ? c.title : QString());
            header->setTextAlignment(i, columnAlignment(c.format));
            header->setData(i, Qt::UserRole, c.subItem);
        }
        // The view takes ownership of the header item here; the pointer stays good for the width
        // loop below.
        m_view->setHeaderItem(header);
        // A column is never narrower than its title with the room of a sort mark (a stored
        // width may be from another title of the column, as "No." and "Member No."): no title
        // is cut, before or after a sort.
        QHeaderView* shown = m_view->header();
        const int margin = shown->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, shown);
        const int mark = shown->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, shown);
        for (int i = 0; i < n; ++i) {
            const ListColumn& c = content.columns.at(i);
            if (c.mask & ENGINE_LVCF_WIDTH) {
                // With a title 60 pixels wide, a margin of 4 and a mark of 16, the least width is
                // 60 + 12 + 16 = 88: a given width of 50 becomes 88, while 120 is kept.
                const int title =
                    shown->fontMetrics().horizontalAdvance(header->text(i)) + 3 * margin + mark;
                shown->resizeSection(i, std::max(c.width, title));
            }
        }
        m_selectedRow = -1;
        m_columnCount = n;
        m_rowCount = 0;
        // With the snapshot emptied, this checkLayout() call only records the new columns as the
        // baseline. Otherwise the widths just set would later be reported as the user's changes.
        m_snapshotTitles.clear();
        m_snapshotWidths.clear();
        ColumnLayout first;
        checkLayout(first);
    }
    m_style = content.style & 7;
    // Nothing here turns this off again, so a later definition without the bit keeps the main list
    // at single selection.
    if (m_mainList && (content.style & ENGINE_LVS_SINGLESEL)) {
        m_singleSelection = true;
    }
    m_view->setSelectionMode(m_singleSelection ? QAbstractItemView::SingleSelection
                                               : QAbstractItemView::ExtendedSelection);

    // The last row of the definition becomes the first item, ahead of the items shown already.
    const int n = int(content.rows.size());
    // Rows A, B, C put into a view showing X are inserted as C at 0, B at 1 and A at 2, which
    // gives C, B, A, X.
    for (int k = 0; k < n; ++k) {
        const ListRow& row = content.rows.at(n - 1 - k);
        auto* item = new QTreeWidgetItem;
        for (int j = 0; j < row.cells.size(); ++j) {
            // The mask governs the first cell only; the other cells are set whatever it says.
            if (j > 0 || (row.mask & ENGINE_LVIF_TEXT)) {
                item->setText(j, row.cells.at(j));
            }
            item->setTextAlignment(j, Qt::Alignment(m_view->headerItem()->textAlignment(j)));
        }
        if (row.mask & ENGINE_LVIF_IMAGE) {
            item->setIcon(0, images::listIcon(row.image));
        }
        // Selection and current item belong to the view, so the item has to be inserted before
        // they are set.
        m_view->insertTopLevelItem(k, item);
        // A stateMask of 0x2 with a state of 0x3 leaves 0x2: the row is selected but not focused.
        bool stateSelected = (row.stateMask & row.state & kStateSelected) != 0;
        bool stateFocused = (row.stateMask & row.state & kStateFocused) != 0;
        if (row.selected || stateSelected) {
            item->setSelected(true);
        }
        if (row.selected || stateFocused) {
            // NoUpdate moves the current item without touching the selection made so far. If
            // several rows ask for it, the last one inserted keeps it.
            m_view->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
        if (row.selected && m_mainList) {
            m_selectedRow = k;
        }
    }
    m_rowCount += n;
    // This comes after the insertions because the direction of the mark is read from the rows
    // themselves.
    showSortIndicator();
    return m_style & ENGINE_LVS_TYPEMASK;
}

// Only the mark changes, not the order of the rows. A negative column, or one the view does not
// have, hides it.
void ListViewState::setSortColumn(int column) {
    m_sortColumn = column;
    showSortIndicator();
}

void ListViewState::showSortIndicator() {
    QHeaderView* header = m_view->header();
    // Setting the indicator would make the header emit its change signal; blocked, it does not
    // look like a sort asked for by the user.
    const QSignalBlocker quiet(header);
    if (m_sortColumn < 0 || m_sortColumn >= m_view->columnCount()) {
        header->setSortIndicatorShown(false);
        return;
    }
    // The direction most neighbouring rows follow (groups and entries sort apart, so a list can
    // turn once where its kinds meet).
    int up = 0;
    int down = 0;
    // Apple, pear, bar, cat compare as up, down, up, so the mark shows ascending. Equal neighbours
    // count for neither side, and a tie or a list of fewer than two rows is ascending too.
    for (int i = 1; i < m_view->topLevelItemCount(); ++i) {
        const int order =
            QString::compare(m_view->topLevelItem(i - 1)->text(m_sortColumn),
                             m_view->topLevelItem(i)->text(m_sortColumn), Qt::CaseInsensitive);
        up += order < 0 ? 1 : 0;
        down += order > 0 ? 1 : 0;
    }
    header->setSortIndicator(m_sortColumn, down > up ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
}

// Compares the header with the snapshot of the previous call and then replaces that snapshot, so a
// change is reported once. changes is always refilled to m_layoutColumns entries, with 0 for what
// did not change.
bool ListViewState::checkLayout(ColumnLayout& changes) {
    const int count = m_view->columnCount();
    QStringList titles;
    QList<int> widths;
    for (int j = 0; j < count; ++j) {
        // Titles are cut to the same length before they are compared and stored, so a long title
        // does not differ from its own snapshot.
        titles.append(m_view->headerItem()->text(j).left(text::kBufferUnits));
        widths.append(m_view->header()->sectionSize(j));
    }
    // A snapshot counts only if its first title is not empty and its first width is not 0; without
    // one, the call records the layout and returns false.
    bool snapshot = !m_snapshotTitles.isEmpty() && !m_snapshotTitles.front().isEmpty() &&
                    !m_snapshotWidths.isEmpty() && m_snapshotWidths.front() != 0;
    bool changed = false;
    changes.position = QList<int>(m_layoutColumns, 0);
    changes.width = QList<int>(m_layoutColumns, 0);
    if (snapshot) {
        for (int j = 0; j < count && j < m_layoutColumns; ++j) {
            if (j < m_titleColumns) {
                QString old = j < m_snapshotTitles.size() ? m_snapshotTitles.at(j) : QString();
                if (titles.at(j) != old) {
                    changed = true;
                    // The position is the column's index in the snapshot: if No, Name has become
                    // Name, No, then position[0] is 1 and position[1] is 0. A title not found
                    // there leaves 0 but still counts as a change.
                    for (int k = 0; k < m_snapshotTitles.size(); ++k) {
                        if (k != j && m_snapshotTitles.at(k) == titles.at(j)) {
                            changes.position[j] = k;
                            break;
                        }
                    }
                }
            }
            int oldWidth = j < m_snapshotWidths.size() ? m_snapshotWidths.at(j) : 0;
            if (widths.at(j) != oldWidth) {
                changed = true;
                // The new width is reported, not the difference: 100 widened to 140 gives 140.
                changes.width[j] = widths.at(j);
            }
        }
    }
    m_snapshotTitles = titles.mid(0, m_titleColumns);
    m_snapshotWidths = widths.mid(0, m_layoutColumns);
    return changed;
}

// With rows 0 (A) and 2 (C) selected the text is 0;A;2;C; and with none selected it is empty. Only
// the first column's text is used.
QString ListViewState::selectionText(const QTreeWidget* view) {
    QString result;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view->topLevelItem(i);
        if (item->isSelected()) {
            result += QString::number(i) + u';' + item->text(0) + u';';
        }
    }
    return result;
}

// Gives the topmost selected row in view order, or -1 when nothing is selected.
int ListViewState::firstSelectedRow(const QTreeWidget* view) {
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        if (view->topLevelItem(i)->isSelected()) {
            return i;
        }
    }
    return -1;
}

} // namespace shell
