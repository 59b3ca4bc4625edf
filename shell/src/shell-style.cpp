// The host programs' style.
#include "shell-style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <optional>

namespace shell {

namespace {

// A standard image of a style, asked of the style when it is first drawn or measured.
class DeferredStandardIcon final : public QIconEngine {
public:
    // No image is asked for here: the engine only remembers what to ask, so building the icon
    // costs no file access.
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which,
                         Qt::LayoutDirection direction)
        : m_style(style), m_which(which), m_direction(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The size arrives in device pixels while QIcon::pixmap takes a logical size and the
        // ratio: 32x32 at scale 2 becomes 16x16 at ratio 2. A scale of zero or less would make the
        // division meaningless, so the size then stays as it is.
        const QSize logical = scale > 0 ? (QSizeF(size) / scale).toSize() : size;
        return icon().pixmap(logical, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // The copy takes over an image already fetched, so copying a drawn icon does not ask the style
    // again.
    QIconEngine* clone() const override {
        auto* copy = new DeferredStandardIcon(m_style, m_which, m_direction);
        copy->m_icon = m_icon;
        return copy;
    }
    QString key() const override { return QStringLiteral("shell-deferred-standard-image"); }
    // Answered without calling icon(), since a mere null test would otherwise trigger the load
    // being put off. An icon that later turns out empty therefore still reports that it is not
    // null.
    bool isNull() override { return false; }

private:
    const QIcon& icon() {
        if (!m_icon) {
            QStyleOption option;
            option.direction = m_direction;
            // The widget and the original option may be gone by now, so only the direction is
            // passed on. When the style has been destroyed, an empty icon is stored and the style
            // is not consulted again.
            m_icon = m_style ? m_style->standardIcon(m_which, &option) : QIcon();
        }
        return *m_icon;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    std::optional<QIcon> m_icon;
};

} // namespace

ShellStyle::ShellStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ShellStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                               const QWidget* widget) const {
    if (which == SP_ToolBarHorizontalExtensionButton ||
        which == SP_ToolBarVerticalExtensionButton) {
        // The direction the base style would take the image's side from, now.
        const Qt::LayoutDirection direction =
            option ? option->direction : QGuiApplication::layoutDirection();
        // The engine must ask the base style: asking this one would return another deferred icon
        // and recurse without end. The QIcon owns the engine.
        return QIcon(new DeferredStandardIcon(baseStyle(), which, direction));
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

int ShellStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
    if (hint == SH_Menu_AllowActiveAndDisabled) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ShellStyle::install() {
    if (dynamic_cast<ShellStyle*>(QApplication::style()) == nullptr) {
        QApplication::setStyle(new ShellStyle);
    }
}

} // namespace shell
