// The menu tree view (CVelmoraView): the printer's menu as a tree, one row per item of the
// definition file, with the item's label window (its value) in the column beside the row and, on
// the selected row, the item's in-place editor in its place. The view shows the menu model: it
// builds its rows from the model's tree, copies labels and values into its widgets after every
// operation, and passes the user's input to the items' controls. Operations that read or write
// the printer run through Run(), after which the widgets follow the model.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "velmora/model/menu-model.h"

class QFont;

namespace velmora::app {

class StaticTextEx;

class MenuView : public QTreeWidget, public model::MenuObserver {
    Q_OBJECT
public:
    MenuView(model::ProgramContext& context, model::PrinterConnection& printer,
             QWidget* parent = nullptr);
    ~MenuView() override;

    model::MenuModel& menuModel() { return m_model; }

    // The first load at start-up: definition and string files, font, every value, the main
    // window's title. Raises the program's errors.
    void initMenuView();
    // The model file's [FONT] for the tree; the system's font when both keys are empty.
    void applyFont();
    // Lays the value column out again and shows the selected item's editor.
    void refreshControls();
    // The gap between the end of the longest label of the whole menu and the value column.
    static constexpr int kValueGap = 16;

    // Runs a model operation; afterwards (also when it raises an error) the rows and widgets
    // follow the model.
    template <typename F> decltype(auto) Run(F&& operation) {
        ++m_busy;
        struct AfterRun {
            MenuView* view;
            ~AfterRun() {
                if (--view->m_busy == 0) {
                    view->follow();
                }
            }
        } after{this};
        return operation();
    }

    // The tree row of an item, and the item of a tree row; null or -1 when there is none.
    QTreeWidgetItem* itemOfRow(int row) const;
    int rowOfItem(const QTreeWidgetItem* item) const;
    // The widgets of an item: its label window and its editor (null when it has none).
    StaticTextEx* labelOf(int row) const;
    QWidget* editorOf(int row) const;
    // The item whose editor is shown, or -1.
    int shownRow() const { return m_shownRow; }

    void treeChanged() override;
    void rowChanged(int row) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RowWidgets {
        QTreeWidgetItem* item = nullptr;
        QPointer<QWidget> cell;
        QPointer<StaticTextEx> label;
        QPointer<QWidget> editor;
    };

    // Brings the rows and widgets to the model's state: rebuilds the rows when the model's tree
    // differs from them, else copies every item's values.
    void follow();
    void rebuild();
    void syncRow(int row);
    void createWidgets(int row);
    QWidget* createEditor(int row);
    // How an editor of a row reaches the row's control.
    template <typename Control> std::function<Control*()> accessTo(int row);
    void sizeEditor(int row);
    void onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void showSelectedControl();
    // Runs the operation an editor started; the program's errors it raises are shown.
    void runFromEditor(const std::function<void()>& operation);
    void showRefusedCharacter();
    int itemRowHeight() const;
    // Places the value column a fixed gap after the longest label of the whole menu, expanded
    // or not, so that it stays put when a group opens.
    void layOutLabelColumn();

    model::ProgramContext& m_context;
    model::MenuModel m_model;
    std::vector<model::TreeHandle> m_handles; // the model's tree rows the view shows, in order
    std::map<model::TreeHandle, QTreeWidgetItem*> m_items;
    std::vector<RowWidgets> m_rows;
    uint64_t m_generation = 0; // counts the rebuilds of the rows
    int m_busy = 0;
    bool m_rebuilding = false;
    int m_shownRow = -1;
};

} // namespace velmora::app
