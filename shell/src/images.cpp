// Image look-up in the suite folder.
#include "images.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

#include "platform/os/runtime.h"

namespace shell::images {

namespace {

// An image drawn from SVG data read and parsed when it was found: it does not depend on the file
// later, and it is drawn at the size and pixel ratio asked for (a disabled image as the style
// greys it).
class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer)
        : m_renderer(std::move(renderer)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // size is in device pixels (the logical size times scale).
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            m_renderer->render(&painter);
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        if (mode == QIcon::Disabled && QApplication::style() != nullptr) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(m_renderer); }
    QString key() const override { return QStringLiteral("shell-svg-image"); }
    bool isNull() override { return false; }

private:
    std::shared_ptr<QSvgRenderer> m_renderer; // valid, shared by the copies of one image
};

QIcon find(const char* set, int index) {
    // Found images by folder and index, so that a list of many rows reads each image once, and
    // each folder's listing, read once, serves all its images.
    static QHash<QString, QIcon> cache;
    static QHash<QString, QStringList> listings;
    if (index < 0 || index > 99) {
        return QIcon();
    }
    QDir folder(QString::fromStdString((platform::os::suiteFolder() / "images" / set).string()));
    const QString prefix = QStringLiteral("%1-").arg(index, 2, 10, QLatin1Char('0'));
    const QString key = folder.filePath(prefix);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        return *it;
    }
    auto listing = listings.find(folder.path());
    if (listing == listings.end()) {
        listing = listings.insert(
            folder.path(), folder.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name));
    }
    const auto named = std::find_if(listing->cbegin(), listing->cend(),
                                    [&](const QString& name) { return name.startsWith(prefix); });
    if (named == listing->cend()) {
        return QIcon();
    }
    QFile file(folder.filePath(*named));
    QIcon icon;
    if (file.open(QIODevice::ReadOnly)) {
        auto renderer = std::make_shared<QSvgRenderer>(file.readAll());
        if (renderer->isValid()) {
            icon = QIcon(new SvgIconEngine(std::move(renderer)));
        }
    }
    cache.insert(key, icon);
    return icon;
}

// Paints the small or the large image by the logical size asked for; the chosen icon scales
// itself to the device pixel ratio.
class ListIconEngine final : public QIconEngine {
public:
    ListIconEngine(QIcon smallIcon, QIcon largeIcon)
        : m_small(std::move(smallIcon)), m_large(std::move(largeIcon)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        pick(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pick(size).pixmap(size, mode, state);
    }
    // size is in device pixels; the image is chosen by the logical size.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QSize logical = scale > 0 ? (QSizeF(size) / scale).toSize() : size;
        return pick(logical).pixmap(logical, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new ListIconEngine(m_small, m_large); }
    QString key() const override { return QStringLiteral("shell-list-image"); }
    bool isNull() override { return m_small.isNull() && m_large.isNull(); }

private:
    const QIcon& pick(const QSize& size) const {
        bool large = size.width() > kSmallSize.width() || size.height() > kSmallSize.height();
        if (large && !m_large.isNull()) {
            return m_large;
        }
        return m_small.isNull() ? m_large : m_small;
    }

    QIcon m_small;
    QIcon m_large;
};

} // namespace

QIcon toolbar(int index) {
    return find("toolbar", index);
}

QIcon small(int index) {
    return find("small", index);
}

QIcon large(int index) {
    return find("large", index);
}

QIcon listIcon(int index) {
    QIcon smallIcon = small(index);
    QIcon largeIcon = large(index);
    if (smallIcon.isNull() && largeIcon.isNull()) {
        return QIcon();
    }
    return QIcon(new ListIconEngine(smallIcon, largeIcon));
}

} // namespace shell::images
