// The item widgets of the menu tree.
#include "item-widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <array>

#include "qt-text.h"

namespace velmora::app {

// Gives the text as a button shows it, for measuring. An ampersand is dropped and the character
// after it taken as it is: "&Save" becomes "Save" and "A && B" becomes "A & B". An ampersand at
// the very end has nothing to mark and stays.
QString withoutMnemonics(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// ----- labels

StaticTextEx::StaticTextEx(QWidget* parent)
    : QWidget(parent), m_textColour(palette().color(QPalette::WindowText)),
      m_background(palette().color(QPalette::Button)) {}

void StaticTextEx::setCaption(const QString& text) {
    m_text = text;
    // Measured once here, so that sizeHint and getTextWidth need no font work. updateGeometry
    // tells a layout that the hint has changed.
    m_textWidth = text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text);
    updateGeometry();
    update();
}

void StaticTextEx::setTextColor(const QColor& colour) {
    m_textColour = colour;
    update();
}

void StaticTextEx::setBackgroundColor(const QColor& colour) {
    m_background = colour;
    update();
}

void StaticTextEx::setSelected(bool selected) {
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

// Has to run before the text is drawn, since it also sets the pen. On a selected row it returns
// without filling; a fill would hide the selection bar beneath.
void StaticTextEx::paintBackground(QPainter& painter, const QRect& area) const {
    if (m_selected) {
        painter.setPen(palette().color(QPalette::HighlightedText));
        return;
    }
    painter.fillRect(area, m_background);
    painter.setPen(m_textColour);
}

QSize StaticTextEx::sizeHint() const {
    return QSize(m_textWidth + 4, fontMetrics().height());
}

void StaticTextEx::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The stored width belongs to the old font, so the same caption is set again to measure it
        // anew.
        setCaption(m_text);
    }
    QWidget::changeEvent(event);
}

void StaticTextEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter, rect());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

void StaticTextEx::mousePressEvent(QMouseEvent* event) {
    // The base handler leaves the event ignored, so the press also travels on to the parent
    // widget. clicked comes on the press, not the release, and for whichever mouse button.
    QWidget::mousePressEvent(event);
    emit clicked();
}

StaticGraph::StaticGraph(QWidget* parent) : StaticTextEx(parent) {}

void StaticGraph::setValue(int value) {
    // Only the lower end is clamped; values above 100 are kept and drawn longer than the frame.
    m_value = value < 0 ? 0 : value;
    update();
}

void StaticGraph::setBarColor(const QColor& colour) {
    m_bar = colour;
    update();
}

QSize StaticGraph::sizeHint() const {
    return QSize(getRequiredWidth(), fontMetrics().height());
}

void StaticGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int h = height();
    // The bar: value percent of 100 pixels, drawn past the frame for values above 100.
    const int bar = static_cast<int>(m_value * 0.01 * 100);
    painter.fillRect(QRect(0, 0, bar, h), m_bar);
    painter.setPen(Qt::black);
    // An outline of width 100 touches x = 0 and x = 100. The height is one less than the widget's
    // so that the bottom line still falls inside it.
    painter.drawRect(QRect(0, 0, 100, h - 1));
    const QRect text(105, 0, width() - 105, h);
    // Drawn after the bar, so the text keeps its own ground: with a value of 150 on an unselected
    // row, the fill covers the bar from x = 105 on. On a selected row nothing is filled and the
    // bar runs on behind the text.
    paintBackground(painter, text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

// ----- button

ButtonEx::ButtonEx(QWidget* parent) : QPushButton(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ButtonEx::setCaption(const QString& text) {
    // The text must be set first, because measure reads it back from the button.
    setText(text);
    measure();
}

void ButtonEx::measure() {
    const QString caption = withoutMnemonics(text());
    // Without a first character there is nothing to measure; m_width and the button's width stay
    // as they were.
    if (caption.isEmpty()) {
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    // With a caption 60 pixels wide and a first character of 8, the width is 60 + 2 * 8 = 76. The
    // button itself may become wider when the style's minimum is larger, but getWidth still
    // returns 76.
    m_width = metrics.horizontalAdvance(caption) + 2 * metrics.horizontalAdvance(caption.at(0));
    setFixedWidth(std::max(m_width, minimumSizeHint().width()));
}

void ButtonEx::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        measure();
    }
    QPushButton::changeEvent(event);
}

// ----- lists

MenuComboBox::MenuComboBox(ControlAccess<model::ListControl> control, QWidget* parent)
    : QComboBox(parent), m_control(std::move(control)) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // activated comes only from the user's choice, not from setCurrentIndex, so sync never reports
    // a choice. It also comes when the current entry is chosen again.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            emit chosen(index);
        }
    });
}

// Brings the box in line with the control. While the row holds no list control, the box is left as
// it is.
void MenuComboBox::sync() {
    const model::ListControl* list = m_control();
    if (!list) {
        return;
    }
    QStringList entries;
    // shown() holds indices into options(). With shown entries 0, 2 and 5, row 1 of the box is
    // option 2, and chosen reports the row, 1, not the option.
    for (size_t index : list->shown()) {
        entries << Q(list->options()[index].text);
    }
    QStringList current;
    for (int i = 0; i < count(); ++i) {
        current << itemText(i);
    }
    const QSignalBlocker block(this);
    // The entries are replaced only when they differ. Refilling moves the current index by itself,
    // which is why signals are blocked and the selection is set afterwards in either case.
    if (entries != current) {
        clear();
        addItems(entries);
    }
    setCurrentIndex(list->selectedIndex());
    setMinimumWidth(std::max(requiredWidth(), minimumSizeHint().width()));
}

int MenuComboBox::requiredWidth() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    }
    return widest + 35;
}

// ----- texts

EditEx::EditEx(ControlAccess<model::TextControl> control, bool password, QWidget* parent)
    : QLineEdit(parent), m_control(std::move(control)) {
    if (password) {
        setEchoMode(QLineEdit::Password);
    }
    // textEdited is raised by the user's editing only, so the setText calls in sync and edited do
    // not lead back here.
    connect(this, &QLineEdit::textEdited, this, &EditEx::edited);
}

void EditEx::sync() {
    const model::TextControl* edit = m_control();
    if (!edit) {
        return;
    }
    // The limit counts characters; 0 is the largest the edit takes.
    setMaxLength(edit->getLimit() > 0 ? edit->getLimit() : 32767);
    const QString text = Q(edit->getWindowText());
    // Setting an equal text would still move the cursor to the end and drop the selection while
    // the user types.
    if (this->text() != text) {
        setText(text);
    }
}

// The control decides: when setUserText accepts the text, nothing more is done here. Otherwise the
// control's own text is put back before refused is emitted, so a receiver already sees the
// restored text.
void EditEx::edited(const QString& text) {
    model::TextControl* edit = m_control();
    if (!edit || edit->setUserText(S(text))) {
        return;
    }
    setText(Q(edit->getWindowText()));
    emit refused();
}

// ----- numbers

NumSpinEdit::NumSpinEdit(ControlAccess<model::NumberControl> control, QWidget* parent)
    : QAbstractSpinBox(parent), m_control(std::move(control)) {
    setAlignment(Qt::AlignRight);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Only typed characters change the text: no pasting, dropping or middle-button insertion.
    lineEdit()->setAcceptDrops(false);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    // The inner line edit receives the mouse events itself, so the middle button can only be
    // caught by a filter on it.
    lineEdit()->installEventFilter(this);
    // Catches edits the line edit makes on its own, such as with the Delete key. Characters
    // handled in keyPressEvent come back through sync, whose setText does not raise this signal.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (model::NumberControl* number = m_control()) {
            number->setEditText(S(text));
        }
    });
}

void NumSpinEdit::sync() {
    const model::NumberControl* number = m_control();
    if (!number) {
        return;
    }
    const QString text = Q(number->getEditText());
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
    }
}

void NumSpinEdit::stepBy(int steps) {
    if (model::NumberControl* number = m_control()) {
        // The visible text is handed over first, so that the step starts from what the user sees.
        // The control works out the result, and sync shows it.
        number->setEditText(S(lineEdit()->text()));
        number->spin(steps);
        sync();
        lineEdit()->selectAll();
    }
}

QAbstractSpinBox::StepEnabled NumSpinEdit::stepEnabled() const {
    // The spin never reaches an end of its own: the range is the edit's.
    return StepUpEnabled | StepDownEnabled;
}

// Every text passes here because the rules for characters and range lie with the control.
QValidator::State NumSpinEdit::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void NumSpinEdit::keyPressEvent(QKeyEvent* event) {
    model::NumberControl* number = m_control();
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool backspace = event->key() == Qt::Key_Backspace;
    // Takes over Backspace and single printable characters. Other keys, such as arrows and Delete,
    // go to the base class further down.
    if (number && !command && (backspace || (text.size() == 1 && text[0].isPrint()))) {
        QLineEdit* edit = lineEdit();
        number->setEditText(S(edit->text()));
        const bool selected = edit->hasSelectedText();
        // In "1234" with "23" selected, start is 1, length 2 and cursor 1. Without a selection and
        // with the cursor at the end, they are 0, 0 and 4.
        size_t start = selected ? static_cast<size_t>(edit->selectionStart()) : 0;
        size_t length = selected ? static_cast<size_t>(edit->selectedText().size()) : 0;
        size_t cursor = selected ? start : static_cast<size_t>(edit->cursorPosition());
        const char16_t typed = backspace ? u'\b' : text[0].unicode();
        // A character outside ASCII is passed as '\0', since narrowing it to a char would turn it
        // into a different character.
        number->typeCharacter(typed < 0x80 ? static_cast<char>(typed) : '\0', start, length,
                              cursor);
        sync();
        // Must follow sync, because setting the text there moves the cursor to the end.
        edit->setCursorPosition(static_cast<int>(cursor));
        event->accept();
        return;
    }
    // Copy and select all change nothing and go on to the base class. Other Ctrl and Alt
    // combinations are ignored, which lets a parent widget handle them.
    if (command && event->key() != Qt::Key_C && event->key() != Qt::Key_A) {
        // Paste, cut and undo would change the text past the edit's rules.
        event->ignore();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumSpinEdit::focusOutEvent(QFocusEvent* event) {
    if (model::NumberControl* number = m_control()) {
        // The text is passed to the control, normalised there and shown again before the base
        // class handles the loss of focus.
        number->setEditText(S(lineEdit()->text()));
        number->normalise();
        sync();
    }
    QAbstractSpinBox::focusOutEvent(event);
}

void NumSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

bool NumSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    // On X11 the release of the middle button pastes the selected text; returning true keeps the
    // event from the line edit.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        return true;
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

NumSpinEditWithCheck::NumSpinEditWithCheck(ControlAccess<model::NumberWithOffControl> control,
                                           QWidget* parent)
    : QWidget(parent), m_control(control),
      m_spin(new NumSpinEdit([control] { return control(); }, this)), m_box(new QCheckBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_spin, 1);
    layout->addWidget(m_box);
    setFocusProxy(m_spin);
    // toggled is also raised by setChecked, not just by the user, so sync has to block it.
    connect(m_box, &QCheckBox::toggled, this, [this](bool checked) {
        if (model::NumberWithOffControl* number = m_control()) {
            number->setChecked(checked);
        }
        m_spin->setEnabled(!checked);
    });
}

void NumSpinEditWithCheck::sync() {
    const model::NumberWithOffControl* number = m_control();
    if (!number) {
        return;
    }
    const QSignalBlocker block(m_box);
    m_box->setText(Q(number->getCheckText()));
    m_box->setChecked(number->isChecked());
    // With the box's signals blocked, the handler that enables the spin does not run, so it is
    // done here.
    m_spin->setEnabled(!number->isChecked());
    m_spin->sync();
}

int NumSpinEditWithCheck::checkWidth() const {
    return m_box->sizeHint().width();
}

// ----- addresses

namespace {

// Up to four dotted parts of at most three digits, each 0 to 255.
class AddressValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the edit refuse the key; Intermediate lets typing go on. "10.1" is
    // Intermediate, "12.300" is Invalid because 300 exceeds 255, and "10..1.5" is Acceptable,
    // since empty parts are allowed once three dots are there.
    State validate(QString& input, int&) const override {
        static const QRegularExpression form(QStringLiteral("^\\d{0,3}(\\.\\d{0,3}){0,3}$"));
        if (!form.match(input).hasMatch()) {
            return Invalid;
        }
        for (const QString& part : input.split(u'.')) {
            if (!part.isEmpty() && part.toInt() > 255) {
                return Invalid;
            }
        }
        return input.count(u'.') == 3 ? Acceptable : Intermediate;
    }
};

// The address a dotted text means, missing parts as 0.
std::array<uint8_t, 4> bytesOf(const QString& text) {
    std::array<uint8_t, 4> bytes{};
    const QStringList parts = text.split(u'.');
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        // An empty part converts to 0, so "10.1" gives 10, 1, 0, 0. The cast to a byte relies on
        // the validator having kept typed parts at 255 or below.
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(parts[i].toInt());
    }
    return bytes;
}

} // namespace

IpAddressEdit::IpAddressEdit(ControlAccess<model::AddressControl> control, QWidget* parent)
    : QLineEdit(parent), m_control(std::move(control)) {
    setValidator(new AddressValidator(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textEdited, this, &IpAddressEdit::edited);
}

void IpAddressEdit::sync() {
    const model::AddressControl* address = m_control();
    if (!address) {
        return;
    }
    // A read-only address stays enabled: it is drawn in the text colour on its own field (a
    // disabled one is faint on the selection bar it stands over), and it can still be copied.
    setReadOnly(!address->isEditable());
    // A text being typed that already means the control's address stays as typed.
    if (text().isEmpty() || bytesOf(text()) != address->getAddress()) {
        setText(Q(address->getAddressText()));
    }
}

void IpAddressEdit::edited(const QString& text) {
    model::AddressControl* address = m_control();
    if (!address || !address->isEditable()) {
        return;
    }
    // Each keystroke is stored at once, even in an unfinished address: after typing "10.1" the
    // control already holds 10.1.0.0.
    address->setAddress(bytesOf(text));
}

} // namespace velmora::app
