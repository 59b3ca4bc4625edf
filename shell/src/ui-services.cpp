// Message boxes, file dialogs, help and UI-thread work on Qt.
#include "ui-services.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ui-thread.h"
#include "windows.h"

namespace shell {

namespace {

using namespace platform::ui;

// The arrow cursor while a box or dialog waits for the user, also inside a request that shows
// the wait cursor.
class ArrowCursor {
public:
    ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
};

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// "Description|*.csv;*.txt" as a Qt filter: "Description (*.csv *.txt)".
QString qtFilter(const std::string& entry) {
    QString text = fromUtf8(entry);
    qsizetype bar = text.indexOf(u'|');
    if (bar < 0) {
        return text;
    }
    QString patterns = text.mid(bar + 1);
    patterns.replace(u';', u' ');
    return text.left(bar) + QStringLiteral(" (") + patterns + u')';
}

struct BoxButton {
    QMessageBox::StandardButton button;
    int answer;
};

QList<BoxButton> boxButtons(uint32_t style) {
    switch (style & 0xF) {
    case kMbOkCancel:
        return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNoCancel:
        return {
            {QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNo:
        return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kMbRetryCancel:
        return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default:
        return {{QMessageBox::Ok, kIdOk}};
    }
}

QMessageBox::Icon boxIcon(uint32_t style) {
    switch (style & 0xF0) {
    case kMbIconError:
        return QMessageBox::Critical;
    case kMbIconQuestion:
        return QMessageBox::Question;
    case kMbIconWarning:
        return QMessageBox::Warning;
    case kMbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The answer a box gives when it is closed without a button: Cancel where there is one, else
// the only button (OK), else No.
int escapeAnswer(const QList<BoxButton>& buttons) {
    for (const BoxButton& b : buttons) {
        if (b.answer == kIdCancel) {
            return kIdCancel;
        }
    }
    return buttons.size() == 1 ? buttons.front().answer : kIdNo;
}

// The time a file was last changed, in nanoseconds; -1 when it cannot be had.
int64_t changedAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The icon cache of an icon theme's folder (icon-theme.cache, as the desktop's icon tools write
// it: big-endian offsets, a hash table of image names, the folders each image is in). Usable only
// when it is current: not older than the theme's folder nor than any folder it lists, the rule Qt
// applies before it trusts such a cache instead of looking into the folders.
class IconCache {
public:
    explicit IconCache(const std::string& themeFolder) {
        const std::string path = themeFolder + "/icon-theme.cache";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size >= 12) {
            void* data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(data);
                m_size = size_t(st.st_size);
            }
        }
        ::close(fd);
        const int64_t cachedAt = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        const int64_t folderAt = changedAt(themeFolder);
        m_valid = m_data != nullptr && read16(0) == 1 && folderAt >= 0 && cachedAt >= folderAt;
        // Every folder the cache lists must be older than the cache.
        const uint32_t folders = read32(8);
        const uint32_t count = read32(folders);
        for (uint32_t i = 0; m_valid && i < count; ++i) {
            const char* name = text(read32(folders + 4 + 4 * i));
            m_valid = name != nullptr && changedAt(themeFolder + '/' + name) <= cachedAt;
        }
    }
    ~IconCache() {
        if (m_data != nullptr) {
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        }
    }
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    bool valid() const { return m_valid; }

    // Whether the cache holds an image of that name (in any of its folders); true as well when
    // the cache turns out to be damaged on the way.
    bool lists(std::string_view name) const {
        if (!m_valid || name.empty()) {
            return true;
        }
        // The hash of the icon tools: over signed characters.
        uint32_t hash = uint32_t(int32_t(static_cast<signed char>(name[0])));
        for (size_t i = 1; i < name.size(); ++i) {
            hash = (hash << 5) - hash + uint32_t(int32_t(static_cast<signed char>(name[i])));
        }
        const uint32_t table = read32(4);
        const uint32_t buckets = read32(table);
        if (buckets == 0 || buckets == kNone) {
            return true;
        }
        // A chain ends at an offset of all ones (or of none, as Qt reads it).
        uint32_t entry = read32(table + 4 + 4 * (hash % buckets));
        for (size_t steps = 0; entry != kNone && entry != 0; ++steps) {
            const char* entryName = text(read32(entry + 4));
            if (entryName == nullptr || steps > m_size) {
                return true;
            }
            if (name == entryName) {
                return true;
            }
            entry = read32(entry);
        }
        return false;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    uint32_t read16(size_t at) const {
        if (m_data == nullptr || at + 2 > m_size) {
            return kNone;
        }
        return uint32_t(m_data[at]) << 8 | m_data[at + 1];
    }
    uint32_t read32(size_t at) const {
        if (m_data == nullptr || at + 4 > m_size) {
            return kNone;
        }
        return uint32_t(m_data[at]) << 24 | uint32_t(m_data[at + 1]) << 16 |
               uint32_t(m_data[at + 2]) << 8 | m_data[at + 3];
    }
    // The NUL-terminated text at an offset; null when it runs past the end.
    const char* text(uint32_t at) const {
        if (m_data == nullptr || at >= m_size ||
            std::memchr(m_data + at, '\0', m_size - at) == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<const char*>(m_data + at);
    }

    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    bool m_valid = false;
};

// Whether an index.theme names a theme to inherit images from other than the one given (or the
// last resort every theme falls back to). The file of the default theme runs to thousands of
// lines: only the lines that name the key are looked at.
bool inheritsOtherThemes(const std::string& index, const std::string& theme) {
    std::string text;
    const int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    auto trimmed = [&](std::string_view v) {
        while (!v.empty() && isBlank(v.front())) {
            v.remove_prefix(1);
        }
        while (!v.empty() && isBlank(v.back())) {
            v.remove_suffix(1);
        }
        return v;
    };
    const std::string_view all(text);
    for (size_t at = 0; (at = all.find("nherits", at)) != std::string_view::npos; ++at) {
        const size_t begin =
            all.rfind('\n', at) == std::string_view::npos ? 0 : all.rfind('\n', at) + 1;
        const size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(begin, end - begin);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.size() != 8 || (key[0] != 'I' && key[0] != 'i') || key.substr(1) != "nherits") {
            continue;
        }
        std::string_view parents = line.substr(equals + 1);
        while (!parents.empty()) {
            const size_t comma = std::min(parents.find(','), parents.size());
            const std::string_view parent = trimmed(parents.substr(0, comma));
            if (!parent.empty() && parent != theme && parent != "hicolor") {
                return true;
            }
            parents.remove_prefix(std::min(comma + 1, parents.size()));
        }
    }
    return false;
}

// The names of the icon theme's images for a box's standard image, as the style asks for them.
const char* boxImageName(QStyle::StandardPixmap which) {
    switch (which) {
    case QStyle::SP_MessageBoxInformation:
        return "dialog-information";
    case QStyle::SP_MessageBoxWarning:
        return "dialog-warning";
    case QStyle::SP_MessageBoxCritical:
        return "dialog-error";
    case QStyle::SP_MessageBoxQuestion:
        return "dialog-question";
    default:
        return nullptr;
    }
}

// The application's settings that the desktop gives, left out while this lives.
class WithoutDesktopSettings {
public:
    WithoutDesktopSettings() { QGuiApplication::setDesktopSettingsAware(false); }
    ~WithoutDesktopSettings() { QGuiApplication::setDesktopSettingsAware(m_aware); }
    WithoutDesktopSettings(const WithoutDesktopSettings&) = delete;
    WithoutDesktopSettings& operator=(const WithoutDesktopSettings&) = delete;

private:
    bool m_aware = QGuiApplication::desktopSettingsAware();
};

// The style of a box and its button row: the application's, except that the images of the
// standard buttons come from standardButtonImage, and that the box's own image is the style's
// built-in one without asking the icon theme when the theme certainly has none.
class BoxStyle final : public QProxyStyle {
public:
    BoxStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        QIcon icon = standardButtonImage(which);
        if (!icon.isNull()) {
            return icon;
        }
        const char* themed = boxImageName(which);
        if (themed != nullptr && QGuiApplication::desktopSettingsAware() &&
            iconThemeLacks(QLatin1String(themed))) {
            // Asked with the desktop's settings, the style would look in the icon theme first.
            const WithoutDesktopSettings plain;
            return QProxyStyle::standardIcon(which, option, widget);
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

bool iconThemeLacks(const QString& name) {
    // Only the theme Qt takes when no desktop names one (the last resort of every theme) is
    // known well enough here: a desktop's theme may come with an image engine of its own.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme != QIcon::fallbackThemeName()) {
        return false;
    }
    // Qt also looks for the name cut at its last dash, again and again (dialog-warning, dialog).
    std::vector<std::string> names{name.toStdString()};
    for (size_t dash = names.back().rfind('-'); dash != std::string::npos && dash > 0;
         dash = names.back().rfind('-')) {
        names.push_back(names.back().substr(0, dash));
    }
    bool indexSeen = false;
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (path.startsWith(u':')) {
            if (QFileInfo::exists(path + u'/' + theme)) {
                return false; // images built into the program
            }
            continue;
        }
        const std::string folder = (path + u'/' + theme).toStdString();
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        const IconCache cache(folder);
        if (!cache.valid()) {
            return false;
        }
        for (const std::string& n : names) {
            if (cache.lists(n)) {
                return false;
            }
        }
        const std::string index = folder + "/index.theme";
        if (!indexSeen && ::access(index.c_str(), F_OK) == 0) {
            indexSeen = true;
            if (inheritsOtherThemes(index, theme.toStdString())) {
                return false;
            }
        }
    }
    if (!indexSeen) {
        return false;
    }
    // The folders of images outside any theme.
    for (const QString& path : QIcon::fallbackSearchPaths()) {
        for (const char* suffix : {".png", ".xpm", ".svg"}) {
            if (QFileInfo::exists(path + u'/' + name + QLatin1String(suffix))) {
                return false;
            }
        }
    }
    return true;
}

QIcon standardButtonImage(QStyle::StandardPixmap which) {
    const char* themeName = nullptr;
    const char* file = nullptr;
    switch (which) {
    case QStyle::SP_DialogOkButton:
        themeName = "dialog-ok";
        file = "ok";
        break;
    case QStyle::SP_DialogCancelButton:
        themeName = "dialog-cancel";
        file = "cancel";
        break;
    default:
        return QIcon();
    }
    if (QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty() &&
        !iconThemeLacks(QLatin1String(themeName))) {
        QIcon themed = QIcon::fromTheme(QLatin1String(themeName));
        if (!themed.isNull()) {
            return themed;
        }
    }
    QIcon icon;
    for (int size : {16, 32, 128}) {
        QImageReader reader(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
                .arg(QLatin1String(file))
                .arg(size),
            "png");
        reader.setAutoDetectImageFormat(false); // Qt's own PNG reader, no plugin asked
        QImage image;
        if (!reader.read(&image)) {
            return QIcon(); // not where the style keeps it: the style reads its own
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QtUiServices::QtUiServices() {
    uithread::attach();
}

QWidget* QtUiServices::ownerWindow(HWND owner) {
    QWidget* window = WindowRegistry::instance().windowOf(owner);
    if (window == nullptr) {
        window = QApplication::activeModalWidget();
    }
    if (window == nullptr) {
        window = QApplication::activeWindow();
    }
    return window ? window->window() : nullptr;
}

bool QtUiServices::isUiThread() const {
    return uithread::isCurrent();
}

void QtUiServices::runOnUiThread(std::function<void()> fn, bool wait) {
    uithread::run(std::move(fn), wait);
}

void QtUiServices::processPendingWork() {
    uithread::processPending();
}

int QtUiServices::messageBox(HWND owner, const std::string& text, const std::string& caption,
                             uint32_t style) {
    if (!isUiThread()) {
        int answer = kIdCancel;
        runOnUiThread([&] { answer = messageBox(owner, text, caption, style); }, true);
        return answer;
    }
    ArrowCursor arrow;
    BoxStyle boxStyle; // outlives the box
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(caption), fromUtf8(text), QMessageBox::NoButton,
                    ownerWindow(owner));
    box.setWindowModality(Qt::ApplicationModal);
    // The box's image and its buttons' images come from the box's style.
    box.setStyle(&boxStyle);
    if (auto* row = box.findChild<QDialogButtonBox*>()) {
        row->setStyle(&boxStyle);
    }
    box.setIcon(boxIcon(style));
    QList<BoxButton> buttons = boxButtons(style);
    for (const BoxButton& b : buttons) {
        box.addButton(b.button);
    }
    size_t defaultIndex = (style & kMbDefButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons.at(qsizetype(defaultIndex)).button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const BoxButton& b : buttons) {
        if (clicked != nullptr && clicked == box.button(b.button)) {
            return b.answer;
        }
    }
    return escapeAnswer(buttons);
}

std::optional<std::string> QtUiServices::fileDialog(const FileDialogRequest& r, bool save) {
    if (!isUiThread()) {
        std::optional<std::string> result;
        runOnUiThread([&] { result = fileDialog(r, save); }, true);
        return result;
    }
    ArrowCursor arrow;
    QFileDialog dialog(ownerWindow(r.owner), fromUtf8(r.title), fromUtf8(r.folder));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const std::string& f : r.filters) {
        filters << qtFilter(f);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    if (!r.defaultSuffix.empty()) {
        dialog.setDefaultSuffix(fromUtf8(r.defaultSuffix));
    }
    if (!r.fileName.empty()) {
        dialog.selectFile(fromUtf8(r.fileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return toUtf8(dialog.selectedFiles().front());
}

std::optional<std::string> QtUiServices::openFileDialog(const FileDialogRequest& r) {
    return fileDialog(r, false);
}

std::optional<std::string> QtUiServices::saveFileDialog(const FileDialogRequest& r) {
    return fileDialog(r, true);
}

std::optional<std::string> QtUiServices::folderDialog(HWND owner, const std::string& title,
                                                      const std::string& folder) {
    if (!isUiThread()) {
        std::optional<std::string> result;
        runOnUiThread([&] { result = folderDialog(owner, title, folder); }, true);
        return result;
    }
    ArrowCursor arrow;
    QFileDialog dialog(ownerWindow(owner), fromUtf8(title), fromUtf8(folder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return toUtf8(dialog.selectedFiles().front());
}

void QtUiServices::helpNotShown(const std::string& page, const std::string& reason) {
    messageBox(nullptr, "The help page cannot be shown:\n" + page + "\n\n" + reason, "Help",
               platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

bool QtUiServices::openHelp(const std::string& page) {
    // A local page with an optional anchor: the file itself must be a safe browser target.
    size_t hash = page.find('#');
    std::string file = page.substr(0, hash);
    if (!file.empty() && file[0] == '/' && !QFileInfo::exists(fromUtf8(file))) {
        helpNotShown(file, "The file does not exist.");
        return false;
    }
    if (file.empty() || file[0] != '/' || !isSafeBrowserTarget(file)) {
        helpNotShown(page, "It is not a page of the suite's help.");
        return false;
    }
    QUrl url = QUrl::fromLocalFile(fromUtf8(file));
    if (hash != std::string::npos) {
        url.setFragment(fromUtf8(page.substr(hash + 1)));
    }
    bool opened = false;
    runOnUiThread([&] { opened = showInBrowser(url, file); }, true);
    return opened;
}

bool QtUiServices::showInBrowser(const QUrl& url, const std::string& file) {
    if (!QDesktopServices::openUrl(url)) {
        helpNotShown(file, "No web browser could be started.");
        return false;
    }
    return true;
}

bool QtUiServices::openUrl(const std::string& target) {
    if (!isSafeBrowserTarget(target)) {
        return false;
    }
    QUrl url = target[0] == '/' ? QUrl::fromLocalFile(fromUtf8(target.substr(0, target.find('#'))))
                                : QUrl(fromUtf8(target), QUrl::StrictMode);
    if (target[0] == '/' && target.find('#') != std::string::npos) {
        url.setFragment(fromUtf8(target.substr(target.find('#') + 1)));
    }
    if (!url.isValid()) {
        return false;
    }
    bool opened = false;
    runOnUiThread([&] { opened = QDesktopServices::openUrl(url); }, true);
    return opened;
}

} // namespace shell
