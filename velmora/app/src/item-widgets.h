// The widgets of the menu items: the label windows beside the tree rows (a text, or a value drawn
// as a bar), the push button of button items, and the in-place editors of lists, texts, numbers,
// numbers with an off box and addresses. The editors show and change the value side of their
// item's control in the menu model; they reach it through the view, by row, because a reload
// from the printer replaces every control.
#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "velmora/model/controls.h"

class QCheckBox;

namespace velmora::app {

// The control of the widget's item, or null while the row holds none of that kind.
template <typename Control> using ControlAccess = std::function<Control*()>;

// The text label of an item (CStaticTextEx): its text in a colour of its own on its background;
// it knows the width of its text.
class StaticTextEx : public QWidget {
    Q_OBJECT
public:
    explicit StaticTextEx(QWidget* parent = nullptr);

    void setCaption(const QString& text);
    const QString& text() const { return m_text; }
    void setTextColor(const QColor& colour);
    const QColor& textColor() const { return m_textColour; }
    void setBackgroundColor(const QColor& colour);
    // On the selected row the label takes the row's selection colours: the selection bar shows
    // through it and its text is in the selected-text colour.
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // The width of the text in the label's font, measured at each setCaption.
    int getTextWidth() const { return m_textWidth; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Fills the area unless the row is selected, and sets the pen for the text.
    void paintBackground(QPainter& painter, const QRect& area) const;

    QString m_text;
    QColor m_textColour;
    QColor m_background;
    int m_textWidth = 0;
    bool m_selected = false;
};

// The bar label of a CTRLTYPE 8 item (CStaticGraph): a bar of value pixels in the bar colour, a
// black frame 100 pixels wide, and the text from x = 105.
class StaticGraph : public StaticTextEx {
    Q_OBJECT
public:
    explicit StaticGraph(QWidget* parent = nullptr);

    // Negative values count as 0.
    void setValue(int value);
    int value() const { return m_value; }
    void setBarColor(const QColor& colour);
    int getRequiredWidth() const { return getTextWidth() + 110; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = 0;
    QColor m_bar = Qt::white;
};

// The push button of a button item (CButtonEx); its width is its caption's plus twice the width
// of the caption's first character, 40 while the caption is empty.
class ButtonEx : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonEx(QWidget* parent = nullptr);
    void setCaption(const QString& text);
    int getWidth() const { return m_width; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void measure();
    int m_width = 40;
};

// An option list (CMenuComboBox and its derived lists): the shown entries of the item's list;
// choosing an entry (with the mouse or the keyboard) is reported as chosen(shown index).
class MenuComboBox : public QComboBox {
    Q_OBJECT
public:
    MenuComboBox(ControlAccess<model::ListControl> control, QWidget* parent = nullptr);
    // Shows the list's entries and selection.
    void sync();
    // The widest entry plus 35 pixels.
    int requiredWidth() const;

signals:
    void chosen(int shownIndex);

private:
    ControlAccess<model::ListControl> m_control;
};

// A text or password edit (CEditEx): what the user types is taken by the item's control when it
// passes its character rules; otherwise the last accepted text comes back and refused() reports
// it (the view shows the warning).
class EditEx : public QLineEdit {
    Q_OBJECT
public:
    EditEx(ControlAccess<model::TextControl> control, bool password, QWidget* parent = nullptr);
    void sync();

signals:
    void refused();

private:
    void edited(const QString& text);
    ControlAccess<model::TextControl> m_control;
};

// A number with a spin (CNumSpinEdit): typed characters follow the edit's rules, the arrows and
// the Up, Down, Page Up (+10) and Page Down (-10) keys step, and leaving the edit normalises it.
class NumSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    NumSpinEdit(ControlAccess<model::NumberControl> control, QWidget* parent = nullptr);
    void sync();
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControlAccess<model::NumberControl> m_control;
};

// A number with an off box (CNumSpinEditwithCheck): the box checked switches the number off.
class NumSpinEditWithCheck : public QWidget {
    Q_OBJECT
public:
    NumSpinEditWithCheck(ControlAccess<model::NumberWithOffControl> control,
                         QWidget* parent = nullptr);
    void sync();
    NumSpinEdit* spin() const { return m_spin; }
    QCheckBox* box() const { return m_box; }
    // The width of the check box.
    int checkWidth() const;

private:
    ControlAccess<model::NumberWithOffControl> m_control;
    NumSpinEdit* m_spin;
    QCheckBox* m_box;
};

// An IP address field (CIPAddressCtrlEx): four decimal parts of 0 to 255; read only for
// CTRLTYPE 10.
class IpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    IpAddressEdit(ControlAccess<model::AddressControl> control, QWidget* parent = nullptr);
    void sync();

private:
    void edited(const QString& text);
    ControlAccess<model::AddressControl> m_control;
};

} // namespace velmora::app
