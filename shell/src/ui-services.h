// The Qt implementation of the UI services the engines and libraries call (platform/ui): message
// boxes, file and folder dialogs, help pages and addresses in the desktop's browser, and work run
// on the UI thread. The host program installs it for its engine; a worker that asks for any of
// them waits until the UI thread has done it.
#pragma once

#include <QIcon>
#include <QStyle>

#include "platform/ui/services.h"

class QWidget;

class QUrl;

namespace shell {

// The image of a box's OK or Cancel button as the style gives it: the icon theme's where it has
// one, else the style's built-in one. The style reads its built-in images by
// file name, and Qt loads every image-format plugin and asks each whether it reads such a file
// before it takes its own PNG reader: milliseconds before a program's first box shows, more than
// the rest of the box's images. These are read as the PNG files they are. Null for other images.
QIcon standardButtonImage(QStyle::StandardPixmap which);

class QtUiServices final : public platform::ui::UiServices {
public:
    // The thread that creates it runs the windows (the UI thread).
    QtUiServices();

    int messageBox(HWND owner, const std::string& text, const std::string& caption,
                   uint32_t style) override;
    std::optional<std::string> openFileDialog(const platform::ui::FileDialogRequest& r) override;
    std::optional<std::string> saveFileDialog(const platform::ui::FileDialogRequest& r) override;
    std::optional<std::string> folderDialog(HWND owner, const std::string& title,
                                            const std::string& folder) override;
    bool openHelp(const std::string& page) override;
    bool openUrl(const std::string& url) override;
    void runOnUiThread(std::function<void()> fn, bool wait) override;
    bool isUiThread() const override;
    void processPendingWork() override;

    // The window a handle names as the owner of a box or dialog: a live window of the shell, else
    // the active window; null when there is none.
    static QWidget* ownerWindow(HWND owner);

private:
    // Tells the user that the help page cannot be shown, and why.
    void helpNotShown(const std::string& page, const std::string& reason);
    bool showInBrowser(const QUrl& url, const std::string& file);
    std::optional<std::string> fileDialog(const platform::ui::FileDialogRequest& r, bool save);
};

} // namespace shell
