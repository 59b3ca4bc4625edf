// Message boxes, file dialogs, help and UI-thread work on Qt.
#include "ui-services.h"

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

#include "icon-theme.h"
#include "ui-thread.h"
#include "windows.h"

namespace shell {

namespace {

using namespace platform::ui;

// The arrow cursor while a box or dialog waits for the user, also inside a request that shows
// the wait cursor.
class ArrowCursor {
public:
    // Qt keeps override cursors on a stack, so this puts the arrow on top and the destructor takes
    // off one entry, bringing back whatever cursor was set before.
    ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would run the destructor twice for one cursor set and take off the cursor beneath as
    // well.
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
};

QString fromUtf8(const std::string& text) {
    // The length is passed along, so a NUL inside the text does not cut it short.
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
    // Qt reads the patterns between the parentheses and wants blanks between them where the entry
    // has semicolons.
    QString patterns = text.mid(bar + 1);
    patterns.replace(u';', u' ');
    return text.left(bar) + QStringLiteral(" (") + patterns + u')';
}

// Pairs Qt's button with the answer messageBox returns for it. The order in a list matters:
// messageBox takes its default button by index.
struct BoxButton {
    QMessageBox::StandardButton button;
    int answer;
};

QList<BoxButton> boxButtons(uint32_t style) {
    // The low four bits choose the button set and the next four, in boxIcon, the image: a style of
    // 0x34 gives 4 here and 0x30 there. A value without a case gets a lone OK.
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
    // Reached only without a Cancel button: a lone OK answers as if it were pressed, and closing a
    // Yes/No box counts as No.
    return buttons.size() == 1 ? buttons.front().answer : kIdNo;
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
        // Not an image of a box, so standardIcon leaves the icon theme check out.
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
    // Member initialisers run before the constructor's body, so this holds the setting as it was
    // before being switched off, and the destructor puts back that value rather than plain true.
    bool m_aware = QGuiApplication::desktopSettingsAware();
};

// The style of a box and its button row: the application's, except that the images of the
// standard buttons come from standardButtonImage, and that the box's own image is the style's
// built-in one without asking the icon theme when the theme certainly has none.
class BoxStyle final : public QProxyStyle {
public:
    // A proxy style owns and deletes the style it wraps. A fresh one is therefore created by name;
    // wrapping the application's own style would destroy it together with the first box.
    BoxStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Null for everything but the OK and Cancel images, and for those when their files cannot
        // be read; the lookup then goes on below.
        QIcon icon = standardButtonImage(which);
        if (!icon.isNull()) {
            return icon;
        }
        const char* themed = boxImageName(which);
        if (themed != nullptr && QGuiApplication::desktopSettingsAware() &&
            iconThemeLacks(QLatin1String(themed))) {
            // Asked with the desktop's settings, the style would look in the icon theme first.
            const WithoutDesktopSettings plain;
            // The icon is fetched before plain is destroyed, so the lookup runs without the
            // desktop's settings and the caller finds them as they were.
            return QProxyStyle::standardIcon(which, option, widget);
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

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
    // The cheap checks come first, and the theme is searched only when it may have the image. Not
    // being known to lack it is no promise, hence the null check after the lookup.
    if (QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty() &&
        !iconThemeLacks(QLatin1String(themeName))) {
        QIcon themed = QIcon::fromTheme(QLatin1String(themeName));
        if (!themed.isNull()) {
            return themed;
        }
    }
    QIcon icon;
    // For the OK button the names end in ok-16.png, ok-32.png and ok-128.png. All three must be
    // readable: one failure gives up the whole icon instead of returning it with sizes left out.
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
    // Must come before any other service is used. Without the bridge isUiThread is false and
    // runOnUiThread drops the work, so messageBox would return Cancel without showing a box.
    uithread::attach();
}

QWidget* QtUiServices::ownerWindow(HWND owner) {
    QWidget* window = WindowRegistry::instance().windowOf(owner);
    if (window == nullptr) {
        // A modal dialog is preferred to the active window, so that a box opened without a usable
        // handle belongs to the dialog the user is working in.
        window = QApplication::activeModalWidget();
    }
    if (window == nullptr) {
        window = QApplication::activeWindow();
    }
    // The handle may name the main list, which need not be a window itself; window() climbs to the
    // top-level window that holds it.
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
        // The worker calls this method again on the UI thread and blocks. Only because it waits
        // may the lambda hold references to these locals and arguments. Cancel remains the answer
        // if the work is not run.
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
    // In Qt a style set on a widget does not pass to its children, so the button row needs it
    // separately.
    if (auto* row = box.findChild<QDialogButtonBox*>()) {
        row->setStyle(&boxStyle);
    }
    // The image and the buttons are added only now because each takes its image from the style in
    // force at that moment; set earlier, they would ask the application's style first.
    box.setIcon(boxIcon(style));
    QList<BoxButton> buttons = boxButtons(style);
    for (const BoxButton& b : buttons) {
        box.addButton(b.button);
    }
    // The flag counts only where a second button exists: Yes/No with it starts on No, while a lone
    // OK stays at index 0 instead of reading past the list.
    size_t defaultIndex = (style & kMbDefButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons.at(qsizetype(defaultIndex)).button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const BoxButton& b : buttons) {
        // The press is matched by widget and translated into the caller's id. With no button
        // clicked nothing matches, and escapeAnswer decides after the loop.
        if (clicked != nullptr && clicked == box.button(b.button)) {
            return b.answer;
        }
    }
    return escapeAnswer(buttons);
}

std::optional<std::string> QtUiServices::fileDialog(const FileDialogRequest& r, bool save) {
    if (!isUiThread()) {
        // Stays empty, the same result as a cancelled dialog, if the work is not run. The wait
        // keeps the captured references valid.
        std::optional<std::string> result;
        runOnUiThread([&] { result = fileDialog(r, save); }, true);
        return result;
    }
    ArrowCursor arrow;
    QFileDialog dialog(ownerWindow(r.owner), fromUtf8(r.title), fromUtf8(r.folder));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening insists on an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const std::string& f : r.filters) {
        filters << qtFilter(f);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    // Qt adds this suffix to a typed name that has none.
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
    // Goes through messageBox, so it works from a worker as well as from showInBrowser on the UI
    // thread. The null owner lets ownerWindow choose the active window.
    messageBox(nullptr, "The help page cannot be shown:\n" + page + "\n\n" + reason, "Help",
               platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

bool QtUiServices::openHelp(const std::string& page) {
    // A local page with an optional anchor: the file itself must be a safe browser target.
    size_t hash = page.find('#');
    // With "/help/a.html#top" file is "/help/a.html" and the anchor "top". Without a hash find
    // returns npos and substr takes the whole page.
    std::string file = page.substr(0, hash);
    // A missing file is told apart before the general check, so that the user reads the actual
    // reason and not that the page is foreign to the help.
    if (!file.empty() && file[0] == '/' && !QFileInfo::exists(fromUtf8(file))) {
        helpNotShown(file, "The file does not exist.");
        return false;
    }
    if (file.empty() || file[0] != '/' || !isSafeBrowserTarget(file)) {
        helpNotShown(page, "It is not a page of the suite's help.");
        return false;
    }
    // fromLocalFile takes a hash as part of the file name, so the anchor is left out here and set
    // as the fragment afterwards.
    QUrl url = QUrl::fromLocalFile(fromUtf8(file));
    if (hash != std::string::npos) {
        url.setFragment(fromUtf8(page.substr(hash + 1)));
    }
    bool opened = false;
    // A worker waits here until the browser was asked and, on failure, until the user has closed
    // the box that showInBrowser opens.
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
    // Unlike openHelp, this shows no box on failure; the caller learns of it only through the
    // result.
    if (!isSafeBrowserTarget(target)) {
        return false;
    }
    // A leading slash means a local file, its anchor split off as in openHelp. Other targets are
    // parsed strictly: Qt does not repair a malformed address, which then fails the isValid check.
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
