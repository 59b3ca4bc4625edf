// Engine dialogs: descriptors copied and applied, control events reported.
#include "engine-dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "block-lock.h"
#include "engine-link.h"
#include "placement.h"
#include "platform/os/log.h"
#include "text.h"

namespace shell {

namespace {

// Copies the engine's dialog descriptors into values the shell owns, applies them to Qt widgets
// and reports what the user does back to the engine. copyDescriptor reads a descriptor under its
// lock, and EnginePage::apply then works on the copy alone. A table of rows, keyed by control
// kind, says how each kind is copied, applied, focused and connected. Control events go out
// through EngineLink::call, and the engine's updates come in through EngineDialog::engineMessage.
// The applying, retired and ending states keep the shell's own changes from being reported as the
// user's.
TextSpec copyText(const Variant& variant, const ENGINE_TEXT_ITEM& item, int units) {
    TextSpec spec;
    spec.set = item.text != nullptr;
    spec.text = text::fromEngine(variant, item.text, units);
    spec.font = item.font;
    return spec;
}

// A null array gives an empty list whatever the count says. An item without text stays in the copy
// with set false, and the combo and list box rows pass over it when they fill their widgets.
QList<TextSpec> copyItems(const Variant& variant, const ENGINE_TEXT_ITEM* items, int count) {
    QList<TextSpec> copies;
    for (int i = 0; items != nullptr && i < count; ++i) {
        copies.append(copyText(variant, items[i], text::kBufferUnits));
    }
    return copies;
}

// A font the engine asks for: the control's height, bold or normal, italic and underline.
QFont engineFont(const QFont& present, const ENGINE_FONT& font) {
    QFont result = present;
    result.setFamilies({QStringLiteral("Arial")});
    // The hint tells Qt what sort of font to choose when Arial is not installed.
    result.setStyleHint(QFont::SansSerif);
    result.setWeight(font.bold ? QFont::Bold : QFont::Normal);
    result.setItalic(font.italic != 0);
    result.setUnderline(font.underline != 0);
    return result;
}

void applyFont(QWidget* widget, const ENGINE_FONT& font) {
    if (font.fontMode != ENGINE_FONT_KEEP) {
        widget->setFont(engineFont(widget->font(), font));
    }
}

// Sets an edit's text. When the engine gave back the typed text with characters taken out, the
// caret stays where the user was typing (less what was taken out before it), so the next
// keystrokes land there and not at the end.
void setEditText(QLineEdit* edit, const QString& text) {
    const QString old = edit->text();
    if (old == text) {
        return;
    }
    const int caret = edit->cursorPosition();
    // Walks the old text and matches it against the new one. With "12a3" typed, the caret at 3 and
    // "123" given back, only the a finds no match and it lies before the caret, so the caret goes
    // to 3 - 1 = 2.
    int kept = 0;
    int removedBeforeCaret = 0;
    for (int i = 0; i < old.size(); ++i) {
        if (kept < text.size() && old.at(i) == text.at(kept)) {
            ++kept;
        } else if (i < caret) {
            ++removedBeforeCaret;
        }
    }
    edit->setText(text);
    // Only when the whole new text was found in the old one, in order, were characters merely
    // taken out. For any other text the caret stays at the end, where setText puts it.
    if (kept == text.size() && text.size() < old.size()) {
        edit->setCursorPosition(caret - removedBeforeCaret);
    }
}

// The engine's answer to a keystroke in an edit arrives while the edit still handles that
// keystroke (inside its change signal), when the edit must not be changed. The corrected text is
// set once the keystroke is done: before the next keystroke reaches the edit, or when the event
// loop next runs. The engine has the text already, so setting it reports nothing.
class EditCorrection : public QObject {
public:
    static void later(QLineEdit* edit, const QString& text) {
        // An edit has at most one correction, kept as its child and used again. A second answer
        // that comes before the first is set simply replaces the text.
        EditCorrection* correction = nullptr;
        for (QObject* child : edit->children()) {
            correction = correction ? correction : dynamic_cast<EditCorrection*>(child);
        }
        if (correction == nullptr) {
            correction = new EditCorrection(edit);
        }
        correction->m_text = text;
        correction->m_pending = true;
        // The correction is the timer's context object, so nothing runs when the edit, and its
        // child with it, is gone by then. If an event has applied the text already, m_pending is
        // false and the timer does nothing.
        QTimer::singleShot(0, correction, [correction] { correction->apply(); });
    }

protected:
    // The filter sees an event before the edit does, so the corrected text is in place when the
    // key, the click or the loss of focus is handled. It answers false to let the event go on to
    // the edit.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::FocusOut:
            apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit EditCorrection(QLineEdit* edit) : QObject(edit), m_edit(edit) {
        edit->installEventFilter(this);
    }
    void apply() {
        if (!m_pending) {
            return;
        }
        m_pending = false;
        const QSignalBlocker quiet(m_edit);
        setEditText(m_edit, m_text);
    }

    QLineEdit* m_edit;
    QString m_text;
    bool m_pending = false;
};

// A widget of another class is left as it is, and so is a combo that cannot be edited: its entry
// is picked by the combo's own row.
void setWidgetText(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        setEditText(edit, text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        }
    }
}

// The kind a template's widget shows when the engine gives its control no kind: buttons, check
// boxes and radio buttons, edits and list views (a combo or list box reports only as its kind).
int widgetKind(const QWidget* widget) {
    // Check boxes and radio buttons are QAbstractButtons too, so they must be tested before the
    // general button.
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
        return ENGINE_CTRL_CHECK;
    }
    if (qobject_cast<const QRadioButton*>(widget) != nullptr) {
        return ENGINE_CTRL_RADIO;
    }
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr) {
        return ENGINE_CTRL_BUTTON;
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
        return ENGINE_CTRL_EDIT;
    }
    if (qobject_cast<const QTreeWidget*>(widget) != nullptr) {
        return ENGINE_CTRL_LISTVIEW;
    }
    return 0;
}

bool takesTabFocus(const QWidget* widget) {
    // Qt::TabFocus is a single bit that StrongFocus and WheelFocus contain as well, so the policy
    // is masked and not compared.
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

} // namespace

// ---- The control kinds --------------------------------------------------------------------------

namespace {

// The kinds whose block is one text item: labels, buttons and the IP address.
void copyTextItem(const Variant& variant, const void* block, ControlSpec& control) {
    // The block comes untyped, and only the row chosen by the control's kind says what it points
    // to. A kind whose block is laid out differently needs a copy function of its own.
    control.text =
        copyText(variant, *static_cast<const ENGINE_TEXT_ITEM*>(block), text::kBufferUnits);
}

// A label's text and font.
void applyLabel(EnginePage&, QWidget* widget, const ControlSpec& control) {
    // Without a text the label keeps what it shows, while an empty text clears it. For a button an
    // empty text keeps the caption instead.
    if (control.text.set) {
        applyFont(widget, control.text.font);
        setWidgetText(widget, control.text.text);
    }
}

// A button's font, and its text unless the engine left it empty.
void applyButtonText(QWidget* widget, const ControlSpec& control) {
    if (control.text.set) {
        applyFont(widget, control.text.font);
        if (!control.text.text.isEmpty()) {
            setWidgetText(widget, control.text.text);
        }
    }
}

// Buttons, check boxes and radio buttons report their click.
void connectClick(EnginePage& page, int id, QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The page is the connection's context object, so the connection ends with the page and
        // the captured reference is not used after that.
        QObject::connect(button, &QAbstractButton::clicked, &page,
                         [&page, id] { page.report(ENGINE_EVENT_CONTROL, id, QString()); });
    }
}

// Edits and IP addresses report every change of their text.
void connectTyping(EnginePage& page, int id, QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // textChanged also fires when the program sets the text. Such echoes are held back by
        // swallowing() during apply and by the signal blocker in EditCorrection.
        QObject::connect(
            edit, &QLineEdit::textChanged, &page,
            [&page, id, edit](const QString& text) { page.reportTyping(id, edit, text); });
    }
}

// A row gives copy, apply, focus and connect in this order. The first two are called without a
// null check and must be set; the last two may be null.
const ShellControlKind kLabel = {copyTextItem, applyLabel, nullptr, nullptr};

const ShellControlKind kButton = {
    copyTextItem,
    [](EnginePage&, QWidget* widget, const ControlSpec& control) {
        applyButtonText(widget, control);
    },
    nullptr,
    connectClick,
};

const ShellControlKind kIpAddress = {
    copyTextItem,
    [](EnginePage&, QWidget* widget, const ControlSpec& control) {
        // Unlike a label, an address field without a text is emptied.
        setWidgetText(widget, control.text.set ? control.text.text : QString());
    },
    nullptr,
    connectTyping,
};

const ShellControlKind kEdit = {
    [](const Variant& variant, const void* block, ControlSpec& control) {
        const auto* edit = static_cast<const ENGINE_EDIT_STATE*>(block);
        control.text = copyText(variant, edit->text, text::kBufferUnits);
        control.limit = edit->limit;
        control.password = edit->password != 0;
    },
    [](EnginePage& page, QWidget* widget, const ControlSpec& control) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        if (edit != nullptr && control.password) {
            edit->setEchoMode(QLineEdit::Password);
        }
        // An edit without a text is emptied, and its font and length limit are left alone.
        if (!control.text.set) {
            setWidgetText(widget, QString());
            return;
        }
        applyFont(widget, control.text.font);
        // While reportTyping runs, the edit is still inside its change signal, so the text is
        // handed to EditCorrection instead of being set here.
        if (page.typingIn(edit)) {
            EditCorrection::later(edit, control.text.text);
        } else {
            setWidgetText(widget, control.text.text);
        }
        // Setting the length sets the text again (the caret goes to its end): only a change.
        const int maxLength = control.limit > 0 ? control.limit : 32767;
        // A limit of -1 leaves the length as it is, a positive one is used as given, and 0 stands
        // for 32767, the default of QLineEdit.
        if (edit != nullptr && control.limit != -1 && edit->maxLength() != maxLength) {
            edit->setMaxLength(maxLength);
        }
    },
    [](QWidget* widget) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->selectAll();
        }
    },
    connectTyping,
};

const ShellControlKind kCombo = {
    [](const Variant& variant, const void* block, ControlSpec& control) {
        const auto* combo = static_cast<const ENGINE_COMBO_STATE*>(block);
        control.text = copyText(variant, combo->text, text::kBufferUnits);
        // Without items the combo keeps the entries it has, so an update can change the text
        // alone.
        control.itemsSet = combo->itemCount > 0 && combo->items != nullptr;
        control.items = copyItems(variant, combo->items, combo->itemCount);
    },
    [](EnginePage&, QWidget* widget, const ControlSpec& control) {
        auto* combo = qobject_cast<QComboBox*>(widget);
        if (combo == nullptr) {
            return;
        }
        if (control.itemsSet) {
            combo->clear();
            for (const TextSpec& item : control.items) {
                if (item.set) {
                    // The font is set on the combo as a whole, so the last item that asks for one
                    // decides.
                    applyFont(combo, item.font);
                    combo->addItem(item.text);
                }
            }
        }
        if (control.text.set) {
            applyFont(combo, control.text.font);
            setWidgetText(combo, control.text.text);
            // The entry that begins with the text, from the second entry round to the first.
            const int n = combo->count();
            // With three entries k runs 1, 2, 3 and index 1, 2, 0, so the first entry is taken
            // only when no other one begins with the text. An empty text is left out because every
            // entry begins with it.
            for (int k = 1; !control.text.text.isEmpty() && k <= n; ++k) {
                int index = k % n;
                if (combo->itemText(index).startsWith(control.text.text, Qt::CaseInsensitive)) {
                    combo->setCurrentIndex(index);
                    break;
                }
            }
        }
    },
    [](QWidget* widget) {
        auto* combo = qobject_cast<QComboBox*>(widget);
        if (combo != nullptr && combo->lineEdit() != nullptr) {
            combo->lineEdit()->selectAll();
        }
    },
    // The entry picked (its text).
    [](EnginePage& page, int id, QWidget* widget) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QObject::connect(combo, &QComboBox::currentIndexChanged, &page,
                             [&page, id, combo](int index) {
                                 // index is -1 when the combo has no current entry, for instance
                                 // once it is cleared, and an empty text is reported then.
                                 page.report(ENGINE_EVENT_CONTROL, id,
                                             index >= 0 ? combo->itemText(index) : QString());
                             });
        }
    },
};

// Check boxes and radio buttons.
const ShellControlKind kCheck = {
    [](const Variant& variant, const void* block, ControlSpec& control) {
        const auto* check = static_cast<const ENGINE_CHECK_STATE*>(block);
        control.text = copyText(variant, check->text, text::kBufferUnits);
        control.checked = check->checked != 0;
    },
    [](EnginePage&, QWidget* widget, const ControlSpec& control) {
        applyButtonText(widget, control);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A radio button of a group can be cleared only outside the group's exclusivity.
            bool exclusive = button->autoExclusive();
            button->setAutoExclusive(false);
            button->setChecked(control.checked);
            button->setAutoExclusive(exclusive);
        }
    },
    nullptr,
    connectClick,
};

const ShellControlKind kTab = {
    [](const Variant& variant, const void* block, ControlSpec& control) {
        const auto* tab = static_cast<const ENGINE_TAB_STATE*>(block);
        control.shownIndex = tab->shownIndex;
        for (int p = 0; tab->pages != nullptr && p < tab->pageCount; ++p) {
            // Each tab page is a whole descriptor of its own, so the copy recurses. The inner call
            // takes the page's lock while the outer descriptor's lock is still held.
            control.pages.push_back(copyDescriptor(variant, tab->pages[p]));
        }
    },
    [](EnginePage& page, QWidget* widget, const ControlSpec& control) {
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            page.applyTabs(tabs, control);
        }
    },
    nullptr,
    nullptr,
};

const ShellControlKind kListBox = {
    [](const Variant& variant, const void* block, ControlSpec& control) {
        const auto* list = static_cast<const ENGINE_LISTBOX_STATE*>(block);
        control.items = copyItems(variant, list->items, list->itemCount);
        control.selected = list->selected;
    },
    [](EnginePage&, QWidget* widget, const ControlSpec& control) {
        auto* list = qobject_cast<QListWidget*>(widget);
        if (list == nullptr) {
            return;
        }
        list->clear();
        for (const TextSpec& item : control.items) {
            if (item.set && !item.text.isEmpty()) {
                // Made with the list as its parent, the item adds itself to the list, which then
                // owns it.
                auto* entry = new QListWidgetItem(item.text, list);
                if (item.font.fontMode != ENGINE_FONT_KEEP) {
                    entry->setFont(engineFont(list->font(), item.font));
                }
            }
        }
        if (!control.items.isEmpty() && control.selected != -1) {
            list->setCurrentRow(control.selected);
        }
    },
    nullptr,
    // The entry made current (its text).
    [](EnginePage& page, int id, QWidget* widget) {
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            QObject::connect(
                list, &QListWidget::currentRowChanged, &page, [&page, id, list](int row) {
                    // row is -1 when no entry is current, which is reported as an empty text.
                    QListWidgetItem* item = row >= 0 ? list->item(row) : nullptr;
                    page.report(ENGINE_EVENT_CONTROL, id, item ? item->text() : QString());
                });
        }
    },
};

const ShellControlKind kListView = {
    [](const Variant& variant, const void* block, ControlSpec& control) {
        control.list =
            copyListDefinition(variant, static_cast<const ENGINE_LIST_DEFINITION*>(block), 0);
    },
    [](EnginePage& page, QWidget* widget, const ControlSpec& control) {
        page.applyList(control.id, widget, control);
    },
    nullptr,
    [](EnginePage& page, int id, QWidget* widget) {
        if (auto* view = qobject_cast<QTreeWidget*>(widget)) {
            page.connectListView(id, view);
        }
    },
};

// The table is shared by all dialogs and made at the first call. Map nodes do not move, so a row's
// pointer stays good while other kinds are registered, until its own kind is erased.
std::map<int, ShellControlKind>& kindTable() {
    static std::map<int, ShellControlKind> kinds = {
        {ENGINE_CTRL_STATIC, kLabel},      {ENGINE_CTRL_TEXT, kLabel},
        {ENGINE_CTRL_BUTTON, kButton},     {ENGINE_CTRL_IPADDRESS, kIpAddress},
        {ENGINE_CTRL_EDIT, kEdit},         {ENGINE_CTRL_COMBO, kCombo},
        {ENGINE_CTRL_CHECK, kCheck},       {ENGINE_CTRL_RADIO, kCheck},
        {ENGINE_CTRL_TAB, kTab},           {ENGINE_CTRL_LISTBOX, kListBox},
        {ENGINE_CTRL_LISTVIEW, kListView},
    };
    return kinds;
}

} // namespace

// Null means the kind has no row. copyDescriptor then copies no block for it, and the page applies
// no content and connects nothing.
const ShellControlKind* shellControlKind(int kind) {
    auto it = kindTable().find(kind);
    return it != kindTable().end() ? &it->second : nullptr;
}

// Replaces the row of a kind already present, built-in kinds included. Copying and applying look
// the row up each time, but a page connects its widgets only once, with its first descriptor, so a
// new connect function reaches only pages not yet applied.
void registerShellControlKind(int kind, const ShellControlKind& row) {
    kindTable()[kind] = row;
}

// Erases the kind altogether: a built-in row that was replaced earlier does not come back.
void unregisterShellControlKind(int kind) {
    kindTable().erase(kind);
}

DialogSpec copyDescriptor(const Variant& variant, const ENGINE_DIALOG* descriptor) {
    DialogSpec spec;
    if (descriptor == nullptr) {
        return spec;
    }
    // Held until the function returns, so all of the descriptor is read under one lock. Whatever a
    // page needs later must be copied here, as apply sees only the spec.
    BlockLock lock(descriptor);
    spec.resources = descriptor->resources;
    spec.pageId = descriptor->pageId;
    spec.x = descriptor->x;
    spec.y = descriptor->y;
    spec.title.set = descriptor->title != nullptr;
    spec.title.text = text::fromEngine(variant, descriptor->title, text::kBufferUnits);
    spec.title.font = descriptor->titleFont;
    spec.focusControlId = descriptor->focusControlId;
    spec.focusControlKind = descriptor->focusControlKind;
    for (int i = 0; descriptor->controls != nullptr && i < descriptor->controlCount; ++i) {
        const ENGINE_DIALOG_CONTROL& source = descriptor->controls[i];
        ControlSpec control;
        control.id = source.controlId;
        control.kind = source.kind;
        control.state = source.state;
        const void* block = source.stateBlock;
        control.hasBlock = block != nullptr;
        const ShellControlKind* kind = shellControlKind(source.kind);
        if (block != nullptr && kind != nullptr) {
            kind->copy(variant, block, control);
        } else {
            // With hasBlock false, apply leaves the widget's content alone but still shows, hides,
            // enables or disables it.
            control.hasBlock = false;
        }
        spec.controls.push_back(std::move(control));
    }
    return spec;
}

// ---- EnginePage ---------------------------------------------------------------------------------

EnginePage::EnginePage(const Variant& variant, EngineLink& link, EngineDialog* top,
                       const LoadedTemplate& loaded, int pageId, int pageIndex)
    : QObject(loaded.root), m_variant(variant), m_link(link), m_top(top), m_root(loaded.root),
      m_pageId(pageId), m_pageIndex(pageIndex), m_controls(loaded.controls) {
    // The page is a QObject child of its template's root widget, so deleting that widget deletes
    // the page too.
    top->addPage(this);
    // Tab order as the template lists its controls; a label's mnemonic moves the focus to the
    // next control that takes it.
    QWidget* previous = nullptr;
    for (qsizetype i = 0; i < m_controls.size(); ++i) {
        QWidget* widget = m_controls.at(i).second;
        if (widget == nullptr) {
            continue;
        }
        if (takesTabFocus(widget)) {
            // Neighbours are chained in pairs: for A, B and C the calls are (A, B) and (B, C).
            // Widgets that take no tab focus are left out of the chain.
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, widget);
            }
            previous = widget;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            for (qsizetype j = i + 1; j < m_controls.size(); ++j) {
                QWidget* next = m_controls.at(j).second;
                if (next != nullptr && takesTabFocus(next)) {
                    label->setBuddy(next);
                    break;
                }
            }
        }
    }
}

namespace {

// The caption of a control: the label whose buddy it is, or the plain label (one without a
// control id of its own) left of it in its grid row. Templates put a caption beside each control,
// so the caption is shown and hidden with it and no label is left naming a hidden control.
QLabel* captionOf(QWidget* control) {
    QWidget* parent = control->parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // A label with a ctrlId has its own record in the descriptor, which alone decides whether
        // it is shown.
        if (label->buddy() == control && !label->property("ctrlId").isValid()) {
            return label;
        }
    }
    for (QGridLayout* grid : parent->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(control);
        if (index < 0) {
            continue;
        }
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // With the control at row 2, column 1, the caption is looked for at row 2, column 0. A
        // control in column 0 has nothing to its left. The first grid that holds the control
        // settles the answer.
        QLayoutItem* left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        auto* label = left != nullptr ? qobject_cast<QLabel*>(left->widget()) : nullptr;
        return label != nullptr && !label->property("ctrlId").isValid() ? label : nullptr;
    }
    return nullptr;
}

} // namespace

// Null when the id is unknown or its widget is null. If an id occurs twice, the first entry with a
// widget is taken.
QWidget* EnginePage::control(int id) const {
    for (const auto& [controlId, widget] : m_controls) {
        if (controlId == id && widget != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// Looks only at this page's own tab pages, those built by the latest applyTabs, and not at pages
// nested deeper.
EnginePage* EnginePage::childPage(int pageId) const {
    for (EnginePage* child : m_children) {
        if (child->pageId() == pageId) {
            return child;
        }
    }
    return nullptr;
}

int EnginePage::kindOf(int id) const {
    auto it = m_kinds.find(id);
    return it == m_kinds.end() ? 0 : it->second;
}

bool EnginePage::swallowing() const {
    // The top page is asked as well, because a tab page's controls may signal while the top page
    // is still applying its descriptor. page() can be null here while start is still making the
    // top page.
    EnginePage* topPage = m_top->page();
    return m_applying || m_retired || m_top->ending() ||
           (topPage != nullptr && topPage->applying());
}

void EnginePage::connectControl(int id, QWidget* widget) {
    // A control the engine keeps no record of reports as the kind its widget shows.
    const int known = kindOf(id);
    const ShellControlKind* kind = shellControlKind(known != 0 ? known : widgetKind(widget));
    if (kind != nullptr && kind->connect != nullptr) {
        kind->connect(*this, id, widget);
    }
}

void EnginePage::reportTyping(int controlId, QLineEdit* edit, const QString& text) {
    // The engine may answer inside report, and that answer comes back through engineMessage to
    // apply. m_typing tells the edit's row there that this edit is still handling its keystroke,
    // so it must be cleared as soon as the call returns.
    m_typing = edit;
    report(ENGINE_EVENT_EDIT_CHANGE, controlId, text);
    m_typing = nullptr;
}

void EnginePage::connectListView(int id, QTreeWidget* view) {
    connect(view, &QTreeWidget::itemSelectionChanged, this, [this, id, view] {
        // Tested here although report tests it again, because checkListLayout also sends events
        // and does no test of its own.
        if (swallowing()) {
            return;
        }
        // The selection is read before checkListLayout, which may call the engine, whose answer
        // can fill the list anew.
        QString selection = ListViewState::selectionText(view);
        checkListLayout(id);
        report(ENGINE_EVENT_CONTROL, id, selection);
    });
    // Enter goes to the dialog (its default button); a double click activates an item.
    connect(view, &QTreeWidget::itemDoubleClicked, this, [this, id, view] {
        if (swallowing()) {
            return;
        }
        // Column changes the engine has not heard of are reported first, so they reach it before
        // the event about the row.
        checkListLayout(id);
        reportRow(ENGINE_EVENT_LIST_DBLCLK, id, ListViewState::firstSelectedRow(view));
    });
    connect(view->header(), &QHeaderView::sectionClicked, this, [this, id](int column) {
        if (swallowing()) {
            return;
        }
        // The state is looked up with find, as m_lists[id] would add an empty entry, which
        // checkListLayout would then use without a null check.
        if (auto list = m_lists.find(id); list != m_lists.end() && list->second) {
            list->second->setSortColumn(column);
        }
        checkListLayout(id);
        reportRow(ENGINE_EVENT_COLUMN_CLICK, id, column);
    });
}

void EnginePage::report(int kind, int controlId, const QString& text) {
    if (swallowing()) {
        return;
    }
    ENGINE_UI_EVENT event{};
    event.kind = kind;
    // A tab page sends its own page id here, while the handle passed to the link is that of the
    // dialog around it.
    event.dialogId = m_pageId;
    event.controlId = controlId;
    if (kind == ENGINE_EVENT_CONTROL) {
        event.data.control.length =
            text::writeEventText(m_variant, text, event.data.control.text, ENGINE_EVENT_TEXT_SIZE);
    } else if (kind == ENGINE_EVENT_EDIT_CHANGE) {
        event.data.edit.length =
            text::writeEventText(m_variant, text, event.data.edit.text, ENGINE_EDIT_TEXT_SIZE);
    }
    m_link.call(handleOf(m_top), ENGINE_REQ_UI_EVENT, &event);
}

// Does not ask swallowing(), so the caller must have done so, as the handlers in connectListView
// do.
void EnginePage::reportRow(int kind, int controlId, int value) {
    ENGINE_UI_EVENT event{};
    event.kind = kind;
    event.dialogId = m_pageId;
    event.controlId = controlId;
    event.data.row = value;
    m_link.call(handleOf(m_top), ENGINE_REQ_UI_EVENT, &event);
}

void EnginePage::checkListLayout(int controlId) {
    auto it = m_lists.find(controlId);
    if (controlId == -1 || it == m_lists.end()) {
        return;
    }
    ColumnLayout changes;
    // False means there is nothing to report, and no event is sent.
    if (!it->second->checkLayout(changes)) {
        return;
    }
    ENGINE_UI_EVENT event{};
    writeLayoutEvent(m_variant, changes, event);
    event.dialogId = m_pageId;
    event.controlId = controlId;
    m_link.call(handleOf(m_top), ENGINE_REQ_UI_EVENT, &event);
}

void EnginePage::apply(const DialogSpec& spec) {
    // Runs for the page's first descriptor only. Connecting again at each update would make one
    // click report several times. emplace keeps the first kind when an id is listed twice, and
    // later descriptors do not change the recorded kinds.
    if (!m_kindsKnown) {
        for (const ControlSpec& control : spec.controls) {
            m_kinds.emplace(control.id, control.kind);
        }
        m_kindsKnown = true;
        // Each control's kind connects its widget, now that the page knows the kinds.
        for (const auto& [id, widget] : m_controls) {
            if (widget != nullptr) {
                connectControl(id, widget);
            }
        }
    }
    // While the shell applies a descriptor, the controls' notifications are its own echo.
    m_applying = true;
    // Index -1 marks the dialog's own page, as start makes it. Tab pages carry their position
    // instead and leave the window title alone.
    if (m_pageIndex == -1 && spec.title.set && !spec.title.text.isEmpty()) {
        m_top->setWindowTitle(spec.title.text);
    }
    for (const ControlSpec& control : spec.controls) {
        QWidget* widget = this->control(control.id);
        if (widget == nullptr) {
            continue;
        }
        QLabel* caption = captionOf(widget);
        // A hidden control's block is passed over, so a text sent along with the hidden state does
        // not reach the widget.
        if (control.state == ENGINE_CTRL_STATE_HIDDEN) {
            widget->hide();
            if (caption != nullptr) {
                caption->hide();
            }
            continue;
        }
        widget->show();
        if (caption != nullptr) {
            caption->show();
        }
        const ShellControlKind* kind = shellControlKind(control.kind);
        if (control.hasBlock && kind != nullptr) {
            kind->apply(*this, widget, control);
        }
        widget->setEnabled(control.state != ENGINE_CTRL_STATE_DISABLED);
    }
    // Done after the loop, when the controls are shown and enabled, since Qt gives no focus to a
    // disabled widget. A -1 in either field leaves the focus where it is.
    if (spec.focusControlId != -1 && spec.focusControlKind != -1) {
        if (QWidget* focus = this->control(spec.focusControlId)) {
            focus->setFocus(Qt::OtherFocusReason);
            const ShellControlKind* kind = shellControlKind(spec.focusControlKind);
            if (kind != nullptr && kind->focus != nullptr) {
                kind->focus(focus);
            }
        }
    }
    if (m_top->isVisible()) {
        m_top->activateWindow();
    }
    m_applying = false;
}

void EnginePage::applyTabs(QTabWidget* tabs, const ControlSpec& control) {
    // Each application builds the pages again; the earlier ones (and the template's own
    // placeholder tabs) go once the running event has finished with them.
    for (EnginePage* old : m_children) {
        // A retired page reports nothing more. It is not deleted here, as one of its signals may
        // still be running; it goes with its root widget, which the loop below hands to
        // deleteLater.
        old->retire();
    }
    m_children.clear();
    // Removing tab 0 moves the others down, so the loop takes index 0 until none is left.
    // removeTab does not delete the page's widget, hence the hide and deleteLater.
    while (tabs->count() > 0) {
        QWidget* old = tabs->widget(0);
        tabs->removeTab(0);
        old->hide();
        old->deleteLater();
    }
    EnginePage* shown = nullptr;
    for (size_t i = 0; i < control.pages.size(); ++i) {
        const DialogSpec& page = control.pages[i];
        VQ_DIALOG_TEMPLATE dialog{};
        // A page without an id or a template gets no tab, and the pages after it move up.
        if (page.pageId == -1 || !findTemplate(page.resources, page.pageId, dialog)) {
            continue;
        }
        LoadedTemplate loaded = buildTemplate(dialog, tabs, nullptr);
        if (loaded.root == nullptr) {
            continue;
        }
        auto* child = new EnginePage(m_variant, m_link, m_top, loaded, page.pageId, int(i));
        m_children.push_back(child);
        tabs->addTab(loaded.root,
                     text::leftUnits(page.title.text,
                                     m_variant.wide ? text::kBlockUnits : text::kBufferUnits));
        child->apply(page);
        // shownIndex counts the engine's pages and not the tabs. With page 0 passed over and
        // shownIndex 2, the page wanted is tab 1, so it is remembered by pointer.
        if (int(i) == control.shownIndex) {
            shown = child;
        }
    }
    if (shown != nullptr) {
        tabs->setCurrentWidget(shown->root());
    }
}

void EnginePage::applyList(int controlId, QWidget* widget, const ControlSpec& control) {
    auto* view = qobject_cast<QTreeWidget*>(widget);
    if (view == nullptr) {
        return;
    }
    // The state is made at the first application and kept as long as the page, so later
    // descriptors for the same list go through the same object. The class test above comes first
    // so that no empty entry is added.
    std::unique_ptr<ListViewState>& state = m_lists[controlId];
    if (!state) {
        state = std::make_unique<ListViewState>(view, m_variant.layoutColumns,
                                                m_variant.dialogListTitles, false);
    }
    state->apply(control.list);
}

// ---- EngineDialog -------------------------------------------------------------------------------

EngineDialog::EngineDialog(const Variant& variant, EngineLink& link, QWidget* parent)
    : QDialog(parent, dialogFrameFlags()), m_variant(variant), m_link(link) {}

EngineDialog::~EngineDialog() {
    // Set before anything is torn down, so that signals sent meanwhile are swallowed.
    m_ending = true;
    WindowRegistry::instance().removeDialog(this);
    // The pages (and with them their connections) go first: the controls' last signals then
    // reach no page of a dialog that is being destroyed.
    for (const QPointer<QObject>& page : m_pages) {
        // A page already deleted with its tab leaves a null QPointer, and deleting null does
        // nothing.
        delete page.data();
    }
    m_page = nullptr;
}

void EngineDialog::run(const Variant& variant, EngineLink& link, const ENGINE_DIALOG* descriptor,
                       QWidget* mainWindow) {
    // The descriptor is read only here; all that follows, the dialog's event loop included, uses
    // the copy.
    DialogSpec spec = copyDescriptor(variant, descriptor);
    VQ_DIALOG_TEMPLATE dialog{};
    if (!findTemplate(spec.resources, spec.pageId, dialog)) {
        platform::os::logMessage(platform::os::LogLevel::Error, "shell",
                                 "no dialog template " + std::to_string(spec.pageId));
        return;
    }
    EngineDialog* window = nullptr;
    // The function passed in makes the dialog window when the template asks for one. If it was not
    // called, window stays null and whatever was built is deleted again.
    LoadedTemplate loaded = buildTemplate(dialog, mainWindow, [&](QWidget* parent) {
        window = new EngineDialog(variant, link, parent);
        return window;
    });
    if (window == nullptr) {
        delete loaded.root;
        return;
    }
    // exec runs an event loop in which the window may be destroyed, for example with its parent.
    // The guard is null then, and the delete below does nothing.
    QPointer<EngineDialog> guard(window);
    window->start(spec, loaded);
    window->exec();
    delete guard.data();
}

void EngineDialog::abandonAll() {
    for (QWidget* open : WindowRegistry::instance().dialogs()) {
        if (auto* dialog = dynamic_cast<EngineDialog*>(open)) {
            dialog->m_ending = true;
            // done is called directly, because reject is overridden to ask the engine. Unlike end,
            // this sends no ENGINE_REQ_DIALOG_CLOSED.
            dialog->done(QDialog::Rejected);
            WindowRegistry::instance().removeDialog(dialog);
        }
    }
}

void EngineDialog::start(const DialogSpec& spec, const LoadedTemplate& loaded) {
    WindowRegistry::instance().pushDialog(this);
    m_page = new EnginePage(m_variant, m_link, this, loaded, spec.pageId, -1);
    setWindowModality(Qt::ApplicationModal);
    if (spec.title.set && !spec.title.text.isEmpty()) {
        setWindowTitle(spec.title.text);
    }
    if (WindowRegistry::instance().frameShown()) {
        place(spec);
    }
    // Shown before the descriptor is applied, so that apply finds the window visible and activates
    // it.
    show();
    m_page->apply(spec);
    // Rows the first descriptor hides give their room back before the user sees the page.
    if (WindowRegistry::instance().frameShown()) {
        place(spec);
    } else {
        adjustSize();
    }
    // A dialog keeps the size it opens with (no maximise); it grows only when its content needs
    // more room.
    setFixedSize(size());
    // Set last, so that event ignores the layout requests made while the dialog is still being
    // sized.
    m_fixed = true;
}

bool EngineDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (m_fixed && event->type() == QEvent::LayoutRequest && layout() != nullptr) {
        // The size can only grow: at 400 by 300 with a minimum of 380 by 340 the dialog becomes
        // 400 by 340.
        const QSize needed = layout()->minimumSize().expandedTo(size());
        if (needed != size()) {
            setFixedSize(needed);
        }
    }
    return handled;
}

namespace {

// How much wider a list view must be to show all its columns (0 when it shows them), with room
// for its scroll bar.
int missingListWidth(const QTreeWidget* list) {
    // Columns of 500, a frame of 1 on each side and a scroll bar of 16 need 518, so a list 400
    // wide misses 118.
    const int needed = list->header()->length() + 2 * list->frameWidth() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    return std::max(0, needed - list->width());
}

} // namespace

void EngineDialog::fitLists(int widest) {
    // Widened step by step (the layout shares the room out among the lists), as far as the
    // screen allows: a list that still does not fit scrolls.
    for (int step = 0; step < 4; ++step) {
        // Makes the layout hand out the width set in the previous step, so that the lists are
        // measured at their present size.
        layout()->activate();
        int missing = 0;
        for (const QTreeWidget* list : findChildren<QTreeWidget*>()) {
            // Before show no list counts as visible, so the first place call widens nothing and
            // only the one after show does.
            if (list->isVisible()) {
                missing = std::max(missing, missingListWidth(list));
            }
        }
        // Twice the missing width is added, since a list may get only part of it: 118 missing adds
        // 236, which two equal lists share as 118 each. The loop ends when nothing is missing or
        // widest is reached.
        const int width = std::min(widest, this->width() + missing * 2);
        if (missing == 0 || width <= this->width()) {
            return;
        }
        resize(width, height());
    }
}

void EngineDialog::place(const DialogSpec& spec) {
    QWidget* main = WindowRegistry::instance().mainWindow();
    if (main == nullptr) {
        return;
    }
    adjustSize();
    // At most nine tenths of the screen: a dialog never opens the whole screen wide or high.
    const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), usableDisplaySize());
    const QSize largest = area.size() * 9 / 10;
    fitLists(largest.width());
    // The minimum size hint may enlarge the dialog, but it is bounded as well, so the nine tenths
    // hold in every case.
    resize(size().boundedTo(largest).expandedTo(minimumSizeHint().boundedTo(largest)));
    // A maximised or minimised main window is measured by its normal geometry, the place it has
    // when restored.
    QRect frame =
        main->isMaximized() || main->isMinimized() ? main->normalGeometry() : main->frameGeometry();
    QSize own = size();
    int x = spec.x == ENGINE_DIALOG_CENTRED ? frame.left() + (frame.width() - own.width()) / 2
                                            : frame.left() + spec.x;
    int y = spec.y == ENGINE_DIALOG_CENTRED ? frame.top() + (frame.height() - own.height()) / 2
                                            : frame.top() + spec.y;
    QSize display = usableDisplaySize();
    // On a display 1280 wide a dialog of 400 asked to x 1000 is moved back to 880. One wider than
    // the display would get a negative limit, and the outer max puts it at 0, so its left edge
    // stays in view.
    x = std::max(0, std::min(std::max(x, 0), display.width() - own.width()));
    y = std::max(0, std::min(std::max(y, 0), display.height() - own.height()));
    move(x, y);
}

void EngineDialog::engineMessage(int code, void* data) {
    // A message that comes while the top page applies a descriptor is dropped, so apply is not
    // entered a second time.
    if (m_page == nullptr || m_page->applying() || data == nullptr) {
        return;
    }
    if (code == ENGINE_MSG_UPDATE_DIALOG) {
        DialogSpec spec = copyDescriptor(m_variant, static_cast<const ENGINE_DIALOG*>(data));
        // An update is meant for the dialog's own page or one of its tab pages; for any other page
        // id nothing happens.
        EnginePage* target =
            spec.pageId == m_page->pageId() ? m_page : m_page->childPage(spec.pageId);
        if (target != nullptr && !target->applying()) {
            target->apply(spec);
        }
    } else if (code == ENGINE_MSG_END_DIALOG) {
        int result = static_cast<const ENGINE_END_DIALOG*>(data)->result;
        // Any other result leaves the dialog open.
        if (result == ENGINE_ID_OK || result == ENGINE_ID_CANCEL) {
            end(result);
        }
    }
}

void EngineDialog::end(int result) {
    // Set before done, so that signals sent while the dialog closes are swallowed. The engine is
    // told last, when the dialog is already out of the registry.
    m_ending = true;
    done(result == ENGINE_ID_OK ? QDialog::Accepted : QDialog::Rejected);
    WindowRegistry::instance().removeDialog(this);
    m_link.call(nullptr, ENGINE_REQ_DIALOG_CLOSED, nullptr);
}

void EngineDialog::reportButton(int id) {
    if (m_page != nullptr) {
        m_page->report(ENGINE_EVENT_CONTROL, id, QString());
    }
}

// The base class is not called, so the window stays open until the engine sends
// ENGINE_MSG_END_DIALOG.
void EngineDialog::reject() {
    // Esc and the close box: the engine decides whether the dialog ends.
    reportButton(ENGINE_ID_CANCEL);
}

void EngineDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out. With Shift,
    // Ctrl or Alt the key goes on to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter clicks the focused push button, else the default one, else reports OK.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused != nullptr && focused->isEnabled() && focused->isVisible()) {
            focused->click();
            return;
        }
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                button->click();
                return;
            }
        }
        reportButton(ENGINE_ID_OK);
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reportButton(ENGINE_ID_CANCEL);
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // The engine's help, as F1 in the main window.
        ENGINE_UI_EVENT help{};
        help.kind = ENGINE_EVENT_SHORTCUT_KEY;
        // For a shortcut event dialogId carries the key and not a page id.
        help.dialogId = ENGINE_KEY_HELP;
        m_link.call(handleOf(this), ENGINE_REQ_UI_EVENT, &help);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace shell
