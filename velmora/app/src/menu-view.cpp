// The menu tree view: rows from the model's tree, label windows and in-place editors.
#include "menu-view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

#include "item-widgets.h"
#include "messages.h"
#include "platform/ui/services.h"
#include "qt-text.h"
#include "velmora/model/ini.h"

namespace velmora::app {

namespace ui = platform::ui;
using model::ItemControl;

namespace {

// Rows as high as the font plus 10 pixels.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A taller hint from the base class is kept. With a font 16 pixels high, the row is at
        // least 26. itemRowHeight uses the same sum, so change both together.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 10));
        return size;
    }
};

// The model's tree rows in the order a tree view lists them (each row before its children).
void collectHandles(const model::MenuTree& tree, model::TreeHandle parent,
                    std::vector<model::TreeHandle>& out) {
    // The parent passed in is not listed itself. A root holding A, with children a1 and a2, and
    // then B gives A, a1, a2, B. rebuild depends on this order to find each parent's item already
    // made.
    for (model::TreeHandle child : tree.getChildren(parent)) {
        out.push_back(child);
        collectHandles(tree, child, out);
    }
}

} // namespace

MenuView::MenuView(model::ProgramContext& context, model::PrinterConnection& printer,
                   QWidget* parent)
    : QTreeWidget(parent), m_context(context), m_model(context, printer) {
    // From here on the model reports its changes through treeChanged and rowChanged. Column 0
    // holds the item texts, column 1 the cells with labels and editors.
    m_model.setObserver(this);
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not take ownership of its delegate, so the delegate gets the view as its parent.
    setItemDelegate(new RowHeightDelegate(this));
    header()->setStretchLastSection(true);
    // Fixed means that the user cannot drag the column; layOutLabelColumn alone sets its width.
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    connect(this, &QTreeWidget::currentItemChanged, this, &MenuView::onCurrentItemChanged);
}

MenuView::~MenuView() {
    // The model is a member and outlives this destructor's body, so it must stop calling the view
    // before the rows are taken apart.
    m_model.setObserver(nullptr);
    // The editors go before the model they show.
    ++m_generation;
    // Qt would otherwise delete the cells in the base class destructor, after m_model is gone.
    // Deleting a cell takes its label and editor with it, and the raised generation makes their
    // accessors return null meanwhile.
    for (RowWidgets& widgets : m_rows) {
        delete widgets.cell.data();
    }
}

// Gives an editor a function to look up its control instead of a pointer to it. The row and the
// current generation are copied in and the table is asked at each call, so the editor must accept
// null at any time, also when the control is of another type.
template <typename Control> ControlAccess<Control> MenuView::accessTo(int row) {
    // An editor of rows that a rebuild replaced reaches nothing.
    return [this, row, generation = m_generation]() -> Control* {
        if (generation != m_generation || row >= m_model.table().getCount()) {
            return nullptr;
        }
        return dynamic_cast<Control*>(m_model.table().getControlAt(row));
    };
}

// Errors pass to the caller. The title is read only after the model has been set up.
void MenuView::initMenuView() {
    applyFont();
    Run([this] { m_model.initMenuView(); });
    window()->setWindowTitle(Q(m_context.info().getTitle()));
}

void MenuView::applyFont() {
    // Without a request, the font stays as it is. Otherwise the application's font is the base,
    // and an empty face name or a height of zero or less leaves that part of it unchanged.
    const std::optional<model::FontRequest> request = model::ModelFile(m_context).getFont();
    if (!request) {
        return;
    }
    QFont font = QApplication::font();
    if (!request->faceName.empty()) {
        font.setFamily(Q(request->faceName));
    }
    if (request->height > 0) {
        font.setPointSize(request->height);
    }
    setFont(font);
    layOutLabelColumn();
}

void MenuView::changeEvent(QEvent* event) {
    // The base class goes first so that the column is measured after it has dealt with the new
    // font or style.
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        layOutLabelColumn();
    }
}

void MenuView::layOutLabelColumn() {
    // What the view draws before an item's text: the indentation of its level (one more for the
    // root's branch), the item's margin on either side of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetrics metrics(font());
    int widest = 0;
    // Items in collapsed branches count too, so expanding one does not move the value column. With
    // an indentation of 20, a margin of 3 and a text 80 wide, a child of a top-level item has
    // depth 2 and needs 40 + 6 + 80 = 126 pixels, before kValueGap is added. Without items the
    // width is kValueGap alone.
    for (const auto& [handle, item] : m_items) {
        int depth = rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
            ++depth;
        }
        widest = std::max(widest, depth * indentation() + 2 * margin +
                                      metrics.horizontalAdvance(item->text(0)));
    }
    header()->resizeSection(0, widest + kValueGap);
}

void MenuView::refreshControls() {
    follow();
}

// m_rows is indexed like the model's table. The result is null for a row outside it and also for a
// table row that is not in the tree.
QTreeWidgetItem* MenuView::itemOfRow(int row) const {
    return row >= 0 && static_cast<size_t>(row) < m_rows.size()
               ? m_rows[static_cast<size_t>(row)].item
               : nullptr;
}

// Returns -1 for null and for a tree item without a table row. Rows not in the tree hold a null
// item and so never match.
int MenuView::rowOfItem(const QTreeWidgetItem* item) const {
    if (!item) {
        return -1;
    }
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].item == item) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

StaticTextEx* MenuView::labelOf(int row) const {
    return itemOfRow(row) ? m_rows[static_cast<size_t>(row)].label.data() : nullptr;
}

QWidget* MenuView::editorOf(int row) const {
    return itemOfRow(row) ? m_rows[static_cast<size_t>(row)].editor.data() : nullptr;
}

void MenuView::treeChanged() {
    // While m_busy is raised, single reports are passed over, so the view does not follow a
    // half-finished operation.
    if (m_busy == 0) {
        follow();
    }
}

void MenuView::rowChanged(int row) {
    // During a rebuild the rows are incomplete; rebuild syncs each of them itself at its end.
    if (m_busy == 0 && !m_rebuilding) {
        syncRow(row);
    }
}

void MenuView::follow() {
    std::vector<model::TreeHandle> handles;
    collectHandles(m_model.tree(), model::kTreeRoot, handles);
    // The handles show whether items were added, removed or moved, and the row count also catches
    // table rows outside the tree. If both match, the widgets are kept and only their contents
    // refreshed, so an editor in use keeps its focus.
    if (handles != m_handles || m_rows.size() != static_cast<size_t>(m_model.table().getCount())) {
        rebuild();
    } else {
        for (size_t row = 0; row < m_rows.size(); ++row) {
            syncRow(static_cast<int>(row));
        }
    }
    showSelectedControl();
}

void MenuView::rebuild() {
    // Clearing the tree and setting the current item both emit currentItemChanged. The flag makes
    // onCurrentItemChanged ignore it, since the previous item may be one that is being deleted.
    m_rebuilding = true;
    ++m_generation;
    // Rows that outlive the rebuild keep their expansion and the selection (a reload from the
    // printer makes new rows: the tree starts collapsed).
    std::set<model::TreeHandle> expanded;
    model::TreeHandle selected = model::kNoTreeItem;
    for (const auto& [handle, item] : m_items) {
        if (item->isExpanded()) {
            expanded.insert(handle);
        }
        if (item == currentItem()) {
            selected = handle;
        }
    }
    // Needs the old items, so it comes before clear(). Qt deletes a removed item widget later,
    // from the event loop, so an editor whose own signal led to this rebuild still exists when
    // that call returns. Its accessor already yields null by then.
    for (RowWidgets& widgets : m_rows) {
        if (widgets.cell) {
            removeItemWidget(widgets.item, 1);
        }
    }
    // The tables go before the items they point to, and m_shownRow is reset because the key
    // handlers use it to find an editor.
    m_rows.clear();
    m_items.clear();
    m_shownRow = -1;
    clear();

    const model::MenuTree& tree = m_model.tree();
    m_handles.clear();
    collectHandles(tree, model::kTreeRoot, m_handles);
    for (model::TreeHandle handle : m_handles) {
        const model::TreeHandle parent = tree.getParent(handle);
        // at() finds the parent because collectHandles lists each row before its children.
        QTreeWidgetItem* item = parent == model::kTreeRoot
                                    ? new QTreeWidgetItem(this)
                                    : new QTreeWidgetItem(m_items.at(parent));
        item->setText(0, Q(tree.getText(handle)));
        m_items[handle] = item;
    }
    const model::ItemTable& table = m_model.table();
    m_rows.resize(static_cast<size_t>(table.getCount()));
    for (int row = 0; row < table.getCount(); ++row) {
        // A table row outside the tree keeps its place in m_rows, with a null item and no widgets,
        // so that row numbers still agree with the table.
        if (m_model.inTree(row)) {
            m_rows[static_cast<size_t>(row)].item = m_items.at(table.getItemHandle(row));
            createWidgets(row);
        }
    }
    for (const auto& [handle, item] : m_items) {
        // A handle not seen before is not in the set, so its item starts collapsed. If the
        // selected handle is gone, no item is made current here.
        item->setExpanded(expanded.count(handle) != 0);
        if (handle == selected) {
            setCurrentItem(item);
        }
    }
    m_rebuilding = false;
    layOutLabelColumn();
    for (size_t row = 0; row < m_rows.size(); ++row) {
        syncRow(static_cast<int>(row));
    }
}

// The label and the editor share one cell, and showSelectedControl shows one or the other. A row
// with neither gets no cell. The row's item has to be set already, as the cell is attached to it
// at the end.
void MenuView::createWidgets(int row) {
    const model::ItemTable& table = m_model.table();
    const model::ItemLabel* label = table.getLabelAt(row);
    const ItemControl* control = table.getControlAt(row);
    if (!label && !control) {
        return;
    }
    RowWidgets& widgets = m_rows[static_cast<size_t>(row)];
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    if (label) {
        StaticTextEx* window = label->graph ? new StaticGraph(cell) : new StaticTextEx(cell);
        window->setBackgroundColor(palette().color(QPalette::Base));
        layout->addWidget(window);
        widgets.label = window;
        // A click on the label of an item with an editor selects the item.
        connect(window, &StaticTextEx::clicked, this, [this, row] {
            if (editorOf(row)) {
                setCurrentItem(itemOfRow(row));
            }
        });
    }
    if (control) {
        QWidget* editor = createEditor(row);
        // Starts hidden, whether or not the row is selected; showSelectedControl decides later.
        // Adding it to the layout makes the cell its parent.
        editor->hide();
        layout->addWidget(editor);
        widgets.editor = editor;
        editor->installEventFilter(this);
        // Key events go to the widget with the focus, which may be a field inside the editor, so
        // the children need the filter too.
        for (QWidget* child : editor->findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }
    layout->addStretch(1);
    widgets.cell = cell;
    setItemWidget(widgets.item, 1, cell);
}

// The handlers capture the row number and not the control, which a rebuild may replace. Buttons
// and lists report to the model through runFromEditor, while the text, number and address editors
// get just an accessor. A new kind needs a case here and a branch in syncRow.
QWidget* MenuView::createEditor(int row) {
    const ItemControl* control = m_model.table().getControlAt(row);
    switch (control->getKind()) {
    case ItemControl::Kind::Button: {
        auto* button = new ButtonEx;
        connect(button, &QPushButton::clicked, this,
                [this, row] { runFromEditor([this, row] { m_model.pressButton(row); }); });
        return button;
    }
    case ItemControl::Kind::List: {
        auto* list = new MenuComboBox(accessTo<model::ListControl>(row));
        connect(list, &MenuComboBox::chosen, this, [this, row](int shownIndex) {
            runFromEditor([this, row, shownIndex] {
                m_model.chooseListEntry(row, static_cast<size_t>(shownIndex));
            });
        });
        return list;
    }
    case ItemControl::Kind::Text: {
        // The cast relies on getKind() matching the control's class.
        const bool password = static_cast<const model::TextControl*>(control)->isPassword();
        auto* edit = new EditEx(accessTo<model::TextControl>(row), password);
        connect(edit, &EditEx::refused, this, &MenuView::showRefusedCharacter);
        return edit;
    }
    case ItemControl::Kind::Number:
        return new NumSpinEdit(accessTo<model::NumberControl>(row));
    case ItemControl::Kind::NumberWithOff:
        return new NumSpinEditWithCheck(accessTo<model::NumberWithOffControl>(row));
    case ItemControl::Kind::Address:
        return new IpAddressEdit(accessTo<model::AddressControl>(row));
    }
    return new QWidget;
}

// Copies the model's state into the row's widgets and changes nothing in the model. Rows without
// an item or beyond the table are passed over.
void MenuView::syncRow(int row) {
    if (!itemOfRow(row) || row >= m_model.table().getCount()) {
        return;
    }
    RowWidgets& widgets = m_rows[static_cast<size_t>(row)];
    if (const model::ItemLabel* label = m_model.table().getLabelAt(row); label && widgets.label) {
        widgets.label->setCaption(Q(label->text));
        widgets.label->setTextColor(colourOf(label->colour));
        if (auto* graph = qobject_cast<StaticGraph*>(widgets.label.data())) {
            graph->setValue(label->graphValue);
            graph->setBarColor(colourOf(label->barColour));
        }
    }
    QWidget* editor = widgets.editor;
    const ItemControl* control = m_model.table().getControlAt(row);
    if (!editor || !control) {
        return;
    }
    if (auto* button = qobject_cast<ButtonEx*>(editor)) {
        button->setCaption(Q(static_cast<const model::ButtonControl*>(control)->caption));
    } else if (auto* list = qobject_cast<MenuComboBox*>(editor)) {
        list->sync();
    } else if (auto* edit = qobject_cast<EditEx*>(editor)) {
        edit->sync();
    } else if (auto* withOff = qobject_cast<NumSpinEditWithCheck*>(editor)) {
        withOff->sync();
    } else if (auto* number = qobject_cast<NumSpinEdit*>(editor)) {
        number->sync();
    } else if (auto* address = qobject_cast<IpAddressEdit*>(editor)) {
        address->sync();
    }
    // Last, because the width of the editor with a check box is worked out from checkWidth().
    sizeEditor(row);
}

int MenuView::itemRowHeight() const {
    return fontMetrics().height() + 10;
}

// Widths are multiples of the row height and so grow with the font. With a row of 26 pixels, a
// text or address editor is 130 wide, a number 78, and a number with a check box 78 plus the box.
// Buttons and lists keep the width they choose.
void MenuView::sizeEditor(int row) {
    QWidget* editor = editorOf(row);
    if (!editor) {
        return;
    }
    const int h = itemRowHeight();
    if (qobject_cast<EditEx*>(editor) || qobject_cast<IpAddressEdit*>(editor)) {
        editor->setFixedWidth(5 * h);
    } else if (auto* withOff = qobject_cast<NumSpinEditWithCheck*>(editor)) {
        editor->setFixedWidth(withOff->checkWidth() + 3 * h);
    } else if (qobject_cast<NumSpinEdit*>(editor)) {
        editor->setFixedWidth(3 * h);
    }
}

void MenuView::onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    (void)current;
    // rebuild restores the selection itself, and follow then calls showSelectedControl.
    if (m_rebuilding) {
        return;
    }
    // The item left shows its editor's value in its label again, however it was left.
    const int left = rowOfItem(previous);
    // There is nothing to close when no item was current before or when the item left has no
    // editor.
    if (left >= 0 && editorOf(left)) {
        runFromEditor([this, left] { m_model.closeItemControl(left, false, false); });
        return; // the run ends with showSelectedControl
    }
    showSelectedControl();
}

// The one place that decides what column 1 shows: at most the selected row has its editor visible,
// and every other row shows its label. A selected row without an editor keeps its label, marked as
// selected. m_shownRow is the row with the visible editor, or -1, and the key handlers go by it.
void MenuView::showSelectedControl() {
    const int selected = rowOfItem(currentItem());
    m_shownRow = -1;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        RowWidgets& widgets = m_rows[row];
        if (!widgets.cell) {
            continue;
        }
        const bool editing = static_cast<int>(row) == selected && widgets.editor;
        if (widgets.editor) {
            widgets.editor->setVisible(editing);
        }
        if (widgets.label) {
            widgets.label->setVisible(!editing);
            widgets.label->setSelected(static_cast<int>(row) == selected);
        }
        if (editing) {
            m_shownRow = selected;
        }
    }
}

// Used by signal handlers. An exception must not travel through Qt's event loop, so a ProgramError
// ends here in a message box. The window's commands call Run directly and catch for themselves.
void MenuView::runFromEditor(const std::function<void()>& operation) {
    try {
        Run(operation);
    } catch (const model::ProgramError& error) {
        showError(error, m_context);
    }
}

void MenuView::showRefusedCharacter() {
    std::string text;
    try {
        model::StringFile strings(m_context);
        // The string file is opened for each message. If that fails, the error's own text is shown
        // instead, so the user still gets an answer to the refused key.
        strings.openStringFile();
        text = strings.getString("IDS_DISABLE_ST");
    } catch (const model::ProgramError& error) {
        text = error.describe(m_context).message;
    }
    if (m_context.build().newestVersion) {
        // A warning without a caption of its own.
        ui::services().messageBox(nullptr, text, model::kErrorText, ui::kMbOk | ui::kMbIconWarning);
    } else {
        ui::services().messageBox(nullptr, text, m_context.info().getTitle(), ui::kMbOk);
    }
}

void MenuView::keyPressEvent(QKeyEvent* event) {
    // Return, Enter or F2 on an item with an editor moves into the editor.
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) && m_shownRow >= 0) {
        // Only the row whose editor is visible qualifies. Without one, the key goes to the tree's
        // own handling, like all other keys.
        if (QWidget* editor = editorOf(m_shownRow)) {
            editor->setFocus(Qt::OtherFocusReason);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

bool MenuView::eventFilter(QObject* watched, QEvent* event) {
    // Escape in an editor, and Return in an edit, go back to the tree.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only the visible editor counts; keys of other filtered widgets pass through.
        QWidget* editor = m_shownRow >= 0 ? editorOf(m_shownRow) : nullptr;
        const bool inEditor =
            editor && (watched == editor || editor->isAncestorOf(qobject_cast<QWidget*>(watched)));
        const bool edit =
            qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched);
        // Return goes back only from a line edit or spin box, so buttons and lists still receive
        // it themselves. The item stays current and its editor visible, so Return in the tree
        // leads back in. Returning true keeps the key from the editor.
        if (inEditor &&
            (key == Qt::Key_Escape || (edit && (key == Qt::Key_Return || key == Qt::Key_Enter)))) {
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

} // namespace velmora::app
