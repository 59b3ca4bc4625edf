// What the main window's first frame waits for and what it spares: the engine's ready step comes
// once the frame has been painted, and the extension buttons' images are read when first drawn.
#include <QProxyStyle>

#include "shell-fixture.h"
#include "shell-style.h"

namespace shelltest {

namespace {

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
