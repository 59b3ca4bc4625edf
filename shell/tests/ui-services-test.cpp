// The Qt UI services: message boxes, file dialogs, help and addresses, UI-thread work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "icon-theme.h"
#include "shell-fixture.h"
#include "ui-services.h"
#include "ui-thread.h"

namespace shelltest {

using namespace platform::ui;

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

// Runs fn on the next modal window once it shows (inside its own loop).
template <class Window> void onModal(std::function<void(Window*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        fn(window);
    });
    timer->start();
}

class QtUiServicesTest : public ::testing::Test {
protected:
    shell::QtUiServices ui;
};

} // namespace

TEST_F(QtUiServicesTest, MessageBoxesAnswerWithTheButtonClicked) {
    struct Case {
        uint32_t style;
        QMessageBox::StandardButton click; // NoButton: Esc
        int answer;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon;
    } cases[] = {
        {kMbYesNo | kMbIconQuestion, QMessageBox::No, kIdNo, QMessageBox::Yes,
         QMessageBox::Question},
        {kMbYesNo | kMbDefButton2, QMessageBox::Yes, kIdYes, QMessageBox::No, QMessageBox::NoIcon},
        {kMbOkCancel | kMbIconWarning, QMessageBox::NoButton, kIdCancel, QMessageBox::Ok,
         QMessageBox::Warning},
        {kMbRetryCancel | kMbIconError, QMessageBox::Retry, kIdRetry, QMessageBox::Retry,
         QMessageBox::Critical},
        {kMbYesNoCancel, QMessageBox::Cancel, kIdCancel, QMessageBox::Yes, QMessageBox::NoIcon},
        {kMbOk | kMbIconInformation, QMessageBox::NoButton, kIdOk, QMessageBox::Ok,
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        QString text;
        QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        onModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            icon = box->icon();
            shownDefault = box->standardButton(box->defaultButton());
            if (c.click == QMessageBox::NoButton) {
                box->reject();
            } else {
                box->button(c.click)->click();
            }
        });
        EXPECT_EQ(ui.messageBox(nullptr, "Device busy", "Caption", c.style), c.answer) << c.style;
        EXPECT_EQ(text, QStringLiteral("Device busy"));
        EXPECT_EQ(shownDefault, c.defaultButton) << c.style;
        EXPECT_EQ(icon, c.icon) << c.style;
    }
}

// The images of a box's standard buttons are the style's own, with an icon theme that has images
// by the names a style asks for (each its own colour, so that a wrong name shows) and without one.
TEST_F(QtUiServicesTest, BoxButtonImagesAreTheStylesOwn) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString folder = themes.path() + QStringLiteral("/shelltest/16x16/actions");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        std::ofstream index(
            (themes.path() + QStringLiteral("/shelltest/index.theme")).toStdString());
        index << "[Icon Theme]\nName=shelltest\nDirectories=16x16/actions\n\n"
                 "[16x16/actions]\nSize=16\nType=Fixed\n";
    }
    const std::pair<const char*, Qt::GlobalColor> images[] = {
        {"dialog-ok", Qt::red},    {"dialog-cancel", Qt::blue}, {"dialog-yes", Qt::green},
        {"dialog-no", Qt::yellow}, {"dialog-apply", Qt::cyan},  {"dialog", Qt::magenta},
    };
    for (const auto& [name, colour] : images) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png")));
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    auto pixels = [](const QIcon& icon, int size) {
        return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    for (bool themed : {false, true}) {
        if (themed) {
            QIcon::setThemeSearchPaths({themes.path()});
            QIcon::setThemeName(QStringLiteral("shelltest"));
        }
        for (QStyle::StandardPixmap which :
             {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton}) {
            const QIcon ours = shell::standardButtonImage(which);
            const QIcon styles = QApplication::style()->standardIcon(which);
            ASSERT_FALSE(ours.isNull()) << which;
            for (int size : {16, 24, 32, 64, 128}) {
                EXPECT_EQ(pixels(ours, size), pixels(styles, size))
                    << "image " << which << " at " << size << (themed ? " with" : " without")
                    << " an icon theme";
            }
        }
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
    // Other images are the style's business.
    EXPECT_TRUE(shell::standardButtonImage(QStyle::SP_MessageBoxWarning).isNull());
    EXPECT_TRUE(shell::standardButtonImage(QStyle::SP_DialogYesButton).isNull());
}

namespace {

// An icon cache as the desktop's icon tools write it (icon-theme.cache): the images named, each in
// the one folder given.
QByteArray iconCache(const QByteArray& folder, const QList<QByteArray>& names) {
    constexpr uint32_t kBuckets = 7;
    QByteArray data;
    auto put16 = [&](uint32_t v) {
        data.append(char(v >> 8));
        data.append(char(v));
    };
    auto put32 = [&](uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    auto set32 = [&](qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data[at + i] = char(v >> (24 - 8 * i));
        }
    };
    put16(1);
    put16(0);
    put32(12); // the hash table
    put32(0);  // the folder list, set below
    put32(kBuckets);
    const qsizetype buckets = data.size();
    for (uint32_t i = 0; i < kBuckets; ++i) {
        put32(0xFFFFFFFF);
    }
    for (const QByteArray& name : names) {
        uint32_t hash = uint32_t(int32_t(static_cast<signed char>(name[0])));
        for (qsizetype i = 1; i < name.size(); ++i) {
            hash = (hash << 5) - hash + uint32_t(int32_t(static_cast<signed char>(name[i])));
        }
        const qsizetype bucket = buckets + 4 * qsizetype(hash % kBuckets);
        const qsizetype entry = data.size();
        data.append(data.mid(bucket, 4)); // the chain goes on with the bucket's former first
        set32(bucket, uint32_t(entry));
        put32(uint32_t(entry + 12 + 12)); // the name, after the entry and its image list
        put32(uint32_t(entry + 12));      // the image list: one image in folder 0
        put32(1);
        put16(0);
        put16(1);
        put32(0);
        data.append(name).append('\0');
    }
    set32(8, uint32_t(data.size()));
    put32(1);
    put32(uint32_t(data.size() + 4));
    data.append(folder).append('\0');
    return data;
}

} // namespace

// A box's own image is the style's, also where no desktop names an icon theme and the theme Qt
// falls back to is looked up through its icon cache instead of its index: with images the cache
// lists (also under the shorter name Qt tries), with a cache older than its folders, without one,
// with a theme that inherits another, and with an image outside the themes.
TEST_F(QtUiServicesTest, BoxImagesAreTheStylesOwnWithTheFallbackTheme) {
    // The theme of the test as the one Qt falls back to, and as the one taken: what a program
    // without a desktop gets.
    const QString theme = QStringLiteral("shelltest-last");
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    const QString themeName = QIcon::themeName();
    const QString fallbackName = QIcon::fallbackThemeName();
    const auto restore = qScopeGuard([=] {
        QIcon::setThemeName(themeName);
        QIcon::setFallbackThemeName(fallbackName);
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setFallbackSearchPaths(fallbackPaths);
    });
    QIcon::setFallbackThemeName(theme);
    QIcon::setThemeName(theme);
    const struct Case {
        const char* what;
        QList<QByteArray> images; // in the theme's folder, each listed by the cache
        bool cache;               // a cache: current, or older than the theme's folder or
        int stale;                // than the folder it lists (1, 2)
        const char* inherits;
        bool outside;       // a warning image in a folder outside the themes
        bool themedWarning; // Qt finds a warning image
        bool lacks;         // known without asking Qt
    } cases[] = {
        {"no image of the box", {"dialog-ok", "other"}, true, 0, "", false, false, true},
        {"the warning image", {"dialog-warning"}, true, 0, "", false, true, false},
        {"the shorter name", {"dialog"}, true, 0, "", false, true, false},
        {"a cache older than its theme", {}, true, 1, "", false, true, false},
        {"a cache older than its folder", {}, true, 2, "", false, true, false},
        {"no cache", {}, false, 0, "", false, true, false},
        {"an inherited theme", {}, true, 0, "elsewhere", false, false, false},
        {"an image outside", {}, true, 0, "", true, true, false},
    };
    auto pixels = [](const QPixmap& pixmap) {
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    for (const Case& c : cases) {
        QTemporaryDir themes;
        ASSERT_TRUE(themes.isValid());
        const QString root = themes.path() + u'/' + theme;
        const QString folder = root + QStringLiteral("/32x32/status");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(themes.path() + QStringLiteral("/elsewhere/32x32/status")));
        ASSERT_TRUE(QDir().mkpath(themes.path() + QStringLiteral("/outside")));
        {
            std::ofstream index((root + QStringLiteral("/index.theme")).toStdString());
            index << "[Icon Theme]\nName=" << theme.toStdString() << "\nInherits=" << c.inherits
                  << "\nDirectories=32x32/status\n\n[32x32/status]\nSize=32\nType=Fixed\n";
            std::ofstream other(
                (themes.path() + QStringLiteral("/elsewhere/index.theme")).toStdString());
            other << "[Icon Theme]\nName=elsewhere\nDirectories=32x32/status\n\n"
                     "[32x32/status]\nSize=32\nType=Fixed\n";
        }
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QList<QByteArray> files = c.images;
        if (c.stale != 0 || !c.cache) {
            files.append("dialog-warning"); // on disk, but in no current cache
        }
        for (const QByteArray& name : files) {
            ASSERT_TRUE(red.save(folder + u'/' + QString::fromUtf8(name) + QStringLiteral(".png")));
        }
        ASSERT_TRUE(
            red.save(themes.path() + QStringLiteral("/elsewhere/32x32/status/dialog-error.png")));
        if (c.outside) {
            ASSERT_TRUE(red.save(themes.path() + QStringLiteral("/outside/dialog-warning.png")));
        }
        if (c.cache) {
            QFile cache(root + QStringLiteral("/icon-theme.cache"));
            ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
            cache.write(iconCache("32x32/status", c.images));
            cache.close();
            // The cache an hour old; the theme's folder and the one it lists older still, or
            // one of them newer.
            namespace fs = std::filesystem;
            const auto now = fs::file_time_type::clock::now();
            fs::last_write_time(cache.fileName().toStdString(), now - std::chrono::hours(1));
            fs::last_write_time(root.toStdString(), now - std::chrono::hours(c.stale == 1 ? 0 : 2));
            fs::last_write_time(folder.toStdString(),
                                now - std::chrono::hours(c.stale == 2 ? 0 : 2));
        }
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setFallbackSearchPaths({themes.path() + QStringLiteral("/outside")});
        ASSERT_EQ(QIcon::themeName(), QIcon::fallbackThemeName());

        const struct {
            uint32_t style;
            QMessageBox::Icon icon;
        } boxes[] = {{kMbOk | kMbIconWarning, QMessageBox::Warning},
                     {kMbOk | kMbIconError, QMessageBox::Critical},
                     {kMbOk | kMbIconInformation, QMessageBox::Information},
                     {kMbYesNo | kMbIconQuestion, QMessageBox::Question}};
        for (const auto& b : boxes) {
            QImage shown;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            onModal<QMessageBox>([&](QMessageBox* box) {
                shown = pixels(box->iconPixmap());
                icon = box->icon();
                box->reject();
            });
            ui.messageBox(nullptr, "Device busy", "Caption", b.style);
            const QMessageBox plain(b.icon, QStringLiteral("Caption"),
                                    QStringLiteral("Device busy")); // Qt's own box
            const QImage styles = pixels(plain.iconPixmap());
            EXPECT_EQ(icon, b.icon) << c.what;
            EXPECT_FALSE(shown.isNull()) << c.what;
            EXPECT_EQ(shown, styles) << c.what << ": image " << b.icon;
            if (b.icon == QMessageBox::Warning) {
                // The theme's image where Qt finds one (which also tells that the cache above is
                // read as Qt reads it).
                EXPECT_EQ(styles.pixel(16, 16) == QColor(Qt::red).rgba(), c.themedWarning)
                    << c.what;
                EXPECT_EQ(shell::iconThemeLacks(QStringLiteral("dialog-warning")), c.lacks)
                    << c.what;
            }
        }
    }
}

TEST_F(QtUiServicesTest, AWorkersBoxIsShownOnTheUiThread) {
    std::atomic<int> answer{0};
    QThread* boxThread = nullptr;
    onModal<QMessageBox>([&](QMessageBox* box) {
        boxThread = QThread::currentThread();
        box->button(QMessageBox::Yes)->click();
    });
    std::thread worker(
        [&] { answer = ui.messageBox(nullptr, "From a worker", "Caption", kMbYesNo); });
    EXPECT_TRUE(waitFor([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), kIdYes);
    EXPECT_EQ(boxThread, QApplication::instance()->thread());
}

TEST_F(QtUiServicesTest, UiThreadWorkBlocksItsCallerUntilItHasRun) {
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    QThread* where = nullptr;
    std::thread worker([&] {
        ui.runOnUiThread(
            [&] {
                where = QThread::currentThread();
                ran = true;
            },
            true);
        returned = true;
    });
    // The UI thread waits for the worker, boundedly, running what it queued meanwhile.
    for (int i = 0; i < 20000 && !returned; ++i) {
        ui.processPendingWork();
        QThread::msleep(1);
    }
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(returned);
    EXPECT_EQ(where, QApplication::instance()->thread());
    EXPECT_TRUE(ui.isUiThread());
    bool onUi = false;
    std::thread([&] { onUi = ui.isUiThread(); }).join();
    EXPECT_FALSE(onUi);
}

TEST_F(QtUiServicesTest, OnlySafeTargetsReachTheBrowser) {
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "file"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }
    QTemporaryDir folder;
    std::string page = (folder.path() + "/help.html").toStdString();
    std::ofstream(page) << "<html></html>";
    std::string script = (folder.path() + "/run.sh").toStdString();
    std::ofstream(script) << "#!/bin/sh";

    EXPECT_TRUE(ui.openUrl("https://printers.example/manual"));
    EXPECT_TRUE(ui.openHelp(page + "#contents"));
    EXPECT_FALSE(ui.openUrl(script));
    EXPECT_FALSE(ui.openUrl("javascript:alert(1)"));
    // A help page that is refused says so, naming it.
    for (const std::string& refused : {std::string("help.html"), script + "#x"}) {
        QString told;
        onModal<QMessageBox>([&](QMessageBox* box) {
            told = box->text();
            box->accept();
        });
        EXPECT_FALSE(ui.openHelp(refused));
        EXPECT_TRUE(told.contains(QString::fromStdString(refused))) << told.toStdString();
    }
    for (const char* scheme : {"http", "https", "file"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("https://printers.example/manual"));
    EXPECT_EQ(catcher.urls[1].toLocalFile().toStdString(), page);
    EXPECT_EQ(catcher.urls[1].fragment(), QStringLiteral("contents"));
}

TEST_F(QtUiServicesTest, HelpThatCannotBeShownSaysSoNamingThePage) {
    QTemporaryDir folder;
    const std::string page = (folder.path() + "/BrisoltENU.html").toStdString();
    const std::string missing = (folder.path() + "/MenuEmmert.html").toStdString();
    std::ofstream(page) << "<html></html>";
    // No browser: the desktop finds no program to start.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.path().toLocal8Bit());
    struct Case {
        std::string asked;
        std::string named;
        const char* reason;
    } cases[] = {
        {page + "#1500", page, "No web browser could be started."},
        {missing + "#1", missing, "The file does not exist."},
    };
    for (const Case& c : cases) {
        QString told;
        QString caption;
        onModal<QMessageBox>([&](QMessageBox* box) {
            told = box->text();
            caption = box->windowTitle();
            box->accept();
        });
        EXPECT_FALSE(ui.openHelp(c.asked));
        EXPECT_TRUE(told.contains(QString::fromStdString(c.named))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromLatin1(c.reason))) << told.toStdString();
        EXPECT_EQ(caption, QStringLiteral("Help"));
    }
    qputenv("PATH", path);
}

TEST_F(QtUiServicesTest, FileDialogsTakeTheRequestsFiltersAndSuffix) {
    QTemporaryDir folder;
    QStringList filters;
    QString suffix;
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        dialog->selectFile(folder.path() + "/export");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    FileDialogRequest request;
    request.title = "Export";
    request.folder = folder.path().toStdString();
    request.filters = {"CSV files|*.csv;*.txt", "All files|*.*"};
    request.defaultSuffix = "csv";
    std::optional<std::string> chosen = ui.saveFileDialog(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (folder.path() + "/export.csv").toStdString());
    EXPECT_EQ(filters, (QStringList{"CSV files (*.csv *.txt)", "All files (*.*)"}));
    EXPECT_EQ(suffix, QStringLiteral("csv"));

    onModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(ui.openFileDialog(request).has_value());
}

} // namespace shelltest

#include "ui-services-test.moc"
