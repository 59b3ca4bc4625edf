// List views: the main list and the list views of engine dialogs render ENGINE_LIST_DEFINITION
// blocks. The shell first copies a definition into a ListContent of its own (the engine frees the
// block after delivery), then applies it to a tree widget: columns, and rows inserted last first,
// ahead of the rows already shown. The view also keeps the column layout snapshot from which
// column-layout events are made.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include "engine/protocol.h"
#include "variant.h"

namespace shell {

struct ListColumn {
    QString title;
    UINT mask = 0;
    int format = ENGINE_LVCFMT_LEFT;
    int width = 0;
    int subItem = 0;
};

struct ListRow {
    UINT mask = 0;
    int image = -1;
    UINT stateMask = 0;
    UINT state = 0;
    bool selected = false;
    QStringList cells;
};

struct ListContent {
    bool redefineColumns = false;
    QList<ListColumn> columns;
    QList<ListRow> rows;
    int style = ENGINE_LVS_REPORT;
    DWORD extendedStyle = 0;
};

// Copies a definition. Each row holds the definition's column count of cells, or, for a
// definition that keeps the columns, shownColumns cells (the columns the view shows).
ListContent copyListDefinition(const Variant& variant, const ENGINE_LIST_DEFINITION* definition,
                               int shownColumns);

// The column layout a layout check found changed: per column j, the snapshot index of a column
// whose title moved to j (0 when none) and the new width (0 when unchanged).
struct ColumnLayout {
    QList<int> position;
    QList<int> width;
};

// Writes a layout into a kind-9 event as the build's layout (64 or 3 columns).
void writeLayoutEvent(const Variant& variant, const ColumnLayout& layout, ENGINE_UI_EVENT& event);

class ListViewState {
public:
    // layoutColumns: columns a layout event carries; titleColumns: columns whose titles the
    // snapshot compares. mainList: a row inserted selected becomes selectedRow, and the style's
    // single-selection bit is honoured (a dialog list keeps multiple selection).
    ListViewState(QTreeWidget* view, int layoutColumns, int titleColumns, bool mainList);

    // Renders a definition (see the file comment). Returns the view type (style AND 3).
    int apply(const ListContent& content);
    // Compares the columns with the snapshot and takes a new one; true with the changes when a
    // snapshot existed and a title or width differs.
    bool checkLayout(ColumnLayout& changes);

    QTreeWidget* view() const { return m_view; }
    int style() const { return m_style; }
    int columnCount() const { return m_columnCount; }
    int rowCount() const { return m_rowCount; }
    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row) { m_selectedRow = row; }
    // The column the user clicked to sort the list: its header shows the sort indicator, the
    // direction the one the shown rows follow, from each definition on (until the columns
    // change).
    void setSortColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    // The text a dialog list reports for its selection: for each selected row in index order its
    // index, ";", the text of its first column and ";".
    static QString selectionText(const QTreeWidget* view);
    // The index of the first selected row, -1 none.
    static int firstSelectedRow(const QTreeWidget* view);

private:
    void showSortIndicator();

    QTreeWidget* m_view;
    int m_layoutColumns;
    int m_titleColumns;
    bool m_mainList;
    int m_style = -1;
    int m_columnCount = 0;
    int m_rowCount = 0;
    int m_selectedRow = -1;
    int m_sortColumn = -1;
    bool m_singleSelection = false;
    DWORD m_extendedStyle = 0;
    QList<int> m_snapshotWidths;
    QStringList m_snapshotTitles;
};

} // namespace shell
