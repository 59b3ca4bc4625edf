// What the main window's first frame waits for and what it spares: the engine's ready step comes
// once the frame has been painted, the extension buttons' images are read when first drawn, and
// Qt's UI tools are mapped only once a dialog template is built.
#include <dlfcn.h>

#include <QProxyStyle>

#include <cstring>

#include "shell-fixture.h"
#include "shell-style.h"
#include "template-loader.h"

namespace shelltest {

namespace {

// Whether the process has Qt's UI tools library mapped (without mapping it).
bool uiToolsMapped() {
    void* handle = ::dlopen("libQt6UiTools.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

// Taken as the test program starts, before any case could build a template: the program links
// the shell's code, so the library mapped here is one that code maps at every start.
const bool kUiToolsMappedAtStart = uiToolsMapped();

// A base style that counts the extension images asked of it.
class CountingStyle final : public QProxyStyle {
public:
    explicit CountingStyle(int& asked) : m_asked(asked) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        m_asked += which == SP_ToolBarHorizontalExtensionButton ||
                   which == SP_ToolBarVerticalExtensionButton;
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    int& m_asked;
};

} // namespace

TEST_F(ShellFixture, TheReadyStepComesOnceTheWindowIsOnTheScreen) {
    bool mappedAtReady = false;
    script = std::make_unique<EngineScript>();
    script->onRequest = [&](const Request& r) {
        if (r.code == ENGINE_REQ_FRAME_READY) {
            // Mapped: the window system has exposed the window, whose first frame is then painted.
            mappedAtReady = frame()->testAttribute(Qt::WA_Mapped);
        }
        return 1;
    };
    ASSERT_TRUE(start());
    EXPECT_TRUE(mappedAtReady);
}

TEST_F(ShellFixture, UiToolsAreMappedOnlyOnceADialogTemplateIsBuilt) {
    ASSERT_FALSE(kUiToolsMappedAtStart) << "mapped before any template was built";
    if (uiToolsMapped()) {
        GTEST_SKIP() << "an earlier case of this process built a template";
    }
    ASSERT_TRUE(start());
    EXPECT_FALSE(uiToolsMapped()) << "the main window needs no template";

    static const char kXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Probe</class>
 <widget class="QDialog" name="Probe">
  <widget class="QPushButton" name="ok">
   <property name="ctrlId"><number>1</number></property>
   <property name="text"><string>OK</string></property>
  </widget>
 </widget>
</ui>
)";
    VQ_DIALOG_TEMPLATE dialog{};
    dialog.id = 1;
    dialog.uiXml = kXml;
    dialog.uiXmlSize = DWORD(std::strlen(kXml));
    const shell::LoadedTemplate built = shell::buildTemplate(dialog, frame(), nullptr);
    ASSERT_NE(built.root, nullptr);
    EXPECT_NE(built.root->findChild<QWidget*>(QStringLiteral("ok")), nullptr);
    EXPECT_TRUE(uiToolsMapped());
    delete built.root;
}

TEST(ShellStyle, ExtensionImagesAreAskedForWhenFirstDrawnAndLookTheSame) {
    int asked = 0;
    shell::ShellStyle style(new CountingStyle(asked));
    QProxyStyle plain;
    for (auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = style.standardIcon(which);
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(asked, 0) << "not read before it is drawn";
        const QImage drawn = deferred.pixmap(QSize(16, 16)).toImage();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(drawn, plain.standardIcon(which).pixmap(QSize(16, 16)).toImage());
        asked = 0;
    }
    // Every other image comes from the style as it is.
    const QIcon warning = style.standardIcon(QStyle::SP_MessageBoxWarning);
    EXPECT_EQ(warning.pixmap(QSize(32, 32)).toImage(),
              plain.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(32, 32)).toImage());
}

} // namespace shelltest
