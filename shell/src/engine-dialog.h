// Engine dialogs. The engine describes a page as an ENGINE_DIALOG descriptor; the shell builds the
// dialog from the template of the same id in the engine's dialog language module, applies the
// descriptor to the controls found by ctrlId, and reports what the user does as request-7 events.
// The engine changes controls with update descriptors and ends the dialog with END_DIALOG, the
// only way an engine dialog closes: OK, Cancel, Enter, Esc and the close box reach it as control
// events of controls 1 and 2.
//
// The shell copies every descriptor before it applies it and never writes into it. A page is a
// top dialog (EngineDialog) or a tab page inside one; each page keeps its own control kinds and
// dialog list views.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTabWidget>

#include <map>
#include <memory>
#include <vector>

#include "engine/protocol.h"
#include "list-view.h"
#include "template-loader.h"
#include "variant.h"
#include "windows.h"

class QLineEdit;

namespace shell {

class EngineLink;
class EngineDialog;

// A text of a descriptor, copied.
struct TextSpec {
    bool set = false; // the block had a text
    QString text;
    ENGINE_FONT font{};
};

struct DialogSpec;

// One control entry of a descriptor with its state block, copied.
struct ControlSpec {
    int id = -1;
    int kind = 0;
    int state = ENGINE_CTRL_STATE_NORMAL;
    bool hasBlock = false;
    TextSpec text;
    int limit = -1;                // edit
    bool password = false;         // edit
    bool itemsSet = false;         // combo: the list is replaced
    QList<TextSpec> items;         // combo and list-box entries
    bool checked = false;          // check box, radio button
    int selected = -1;             // list box
    int shownIndex = 0;            // tab
    std::vector<DialogSpec> pages; // tab pages
    ListContent list;              // list view
};

struct DialogSpec {
    HMODULE resources = nullptr;
    int pageId = -1;
    int x = ENGINE_DIALOG_CENTRED;
    int y = ENGINE_DIALOG_CENTRED;
    TextSpec title;
    std::vector<ControlSpec> controls;
    int focusControlId = -1;
    int focusControlKind = -1;
};

DialogSpec copyDescriptor(const Variant& variant, const ENGINE_DIALOG* descriptor);

class EnginePage;

// The shell's side of one control kind (ENGINE_CTRL_*): how its state block is copied out of a
// descriptor, how the copy is applied to the control's widget and how the widget reports the
// user's changes. One row per kind; the engine framework's side of the same kind is its
// ControlKind (engine/control-kinds.h).
struct ShellControlKind {
    void (*copy)(const Variant& variant, const void* block, ControlSpec& control);
    void (*apply)(EnginePage& page, QWidget* widget, const ControlSpec& control);
    // What the control's widget does when the engine moves the focus to it (null: nothing more).
    void (*focus)(QWidget* widget);
    // Connects the widget's signals to the page's reports, once the page knows the control's kind
    // (null: the control reports nothing).
    void (*connect)(EnginePage& page, int controlId, QWidget* widget);
};
// The row of a kind; null for a kind without one (its state block is then not taken).
const ShellControlKind* shellControlKind(int kind);
// Adds (or replaces) the row of a kind.
void registerShellControlKind(int kind, const ShellControlKind& row);
// Removes the row of a kind added with registerShellControlKind.
void unregisterShellControlKind(int kind);

// One page: the controls of a top dialog or of a tab page.
class EnginePage : public QObject {
public:
    EnginePage(const Variant& variant, EngineLink& link, EngineDialog* top,
               const LoadedTemplate& loaded, int pageId, int pageIndex);

    int pageId() const { return m_pageId; }
    int pageIndex() const { return m_pageIndex; }
    bool applying() const { return m_applying; }
    QWidget* root() const { return m_root; }
    QWidget* control(int id) const;
    // The tab page of that id among this page's children, or null.
    EnginePage* childPage(int pageId) const;
    const std::vector<EnginePage*>& childPages() const { return m_children; }

    void apply(const DialogSpec& spec);
    // A page replaced by a new application of its tab control: it reports nothing any more.
    void retire() { m_retired = true; }
    // Reports an event of a control of this page: kind 2 (a text, empty for a button) or 3.
    void report(int kind, int controlId, const QString& text);
    // Reports a change of an edit's text (kind 3), marking the edit as the one being typed in
    // while the engine answers.
    void reportTyping(int controlId, QLineEdit* edit, const QString& text);
    // Connects a list view's selection, double click and column click to the page's reports.
    void connectListView(int controlId, QTreeWidget* view);

    // What the control kinds' rows apply through.
    // Whether the edit's change is being reported (an answer for it waits for its keystroke).
    bool typingIn(const QLineEdit* edit) const { return edit != nullptr && edit == m_typing; }
    void applyTabs(QTabWidget* tabs, const ControlSpec& control);
    void applyList(int controlId, QWidget* widget, const ControlSpec& control);

private:
    void connectControl(int id, QWidget* widget);
    int kindOf(int id) const;
    bool swallowing() const;
    void reportRow(int kind, int controlId, int value);
    void checkListLayout(int controlId);

    const Variant& m_variant;
    EngineLink& m_link;
    EngineDialog* m_top;
    QWidget* m_root;
    int m_pageId;
    int m_pageIndex;
    bool m_applying = false;
    // The edit whose change is being reported: an answer for it waits until its keystroke is done.
    QLineEdit* m_typing = nullptr;
    bool m_retired = false;
    bool m_kindsKnown = false;
    std::map<int, int> m_kinds;
    QList<QPair<int, QPointer<QWidget>>> m_controls;
    std::map<int, std::unique_ptr<ListViewState>> m_lists;
    std::vector<EnginePage*> m_children;
};

class EngineDialog : public QDialog, public MessageTarget {
public:
    // Runs the page of an open descriptor as a modal dialog over the main window, returning when
    // the engine has ended it (or the main window closes). Nothing is shown when the template is
    // missing.
    static void run(const Variant& variant, EngineLink& link, const ENGINE_DIALOG* descriptor,
                    QWidget* mainWindow);
    // Ends every open engine dialog without the engine (the main window goes).
    static void abandonAll();

    EngineDialog(const Variant& variant, EngineLink& link, QWidget* parent);
    ~EngineDialog() override;

    void engineMessage(int code, void* data) override;
    EnginePage* page() const { return m_page; }
    bool ending() const { return m_ending; }
    // Reports a click of control id (Enter, Esc and the close box).
    void reportButton(int id);
    // Every page made for this dialog (its own and its tab pages), so that they go before the
    // dialog's controls do.
    void addPage(EnginePage* page) { m_pages.append(page); }

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void start(const DialogSpec& spec, const LoadedTemplate& loaded);
    void place(const DialogSpec& spec);
    // Widens the dialog (up to widest) until its list views show all their columns.
    void fitLists(int widest);
    void end(int result);

    const Variant& m_variant;
    EngineLink& m_link;
    EnginePage* m_page = nullptr;
    QList<QPointer<QObject>> m_pages;
    bool m_ending = false;
    bool m_fixed = false; // its size is fixed (placed and shown)
};

} // namespace shell
