// Image look-up in the suite folder.
#include "images.h"

#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

#include "platform/os/runtime.h"

namespace shell::images {

namespace {

QIcon find(const char* set, int index) {
    static QHash<QString, QIcon> cache;
    if (index < 0 || index > 99) {
        return QIcon();
    }
    QString key = QString::fromLatin1(set) + u'/' + QString::number(index);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        return *it;
    }
    QDir folder(QString::fromStdString((platform::os::suiteFolder() / "images" / set).string()));
    QStringList files = folder.entryList(
        {QStringLiteral("%1-*.svg").arg(index, 2, 10, QLatin1Char('0'))}, QDir::Files, QDir::Name);
    QIcon icon = files.isEmpty() ? QIcon() : QIcon(folder.filePath(files.front()));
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
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return pick(size).pixmap(size, scale, mode, state);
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
