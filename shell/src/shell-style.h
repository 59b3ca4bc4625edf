// The style of the host programs: the platform's style, with the images of the toolbar's and the
// menu bar's extension buttons read when one is first drawn. Reading an image file makes Qt load
// every image format plugin it finds; those buttons show only when a bar is too narrow for its
// items, so the main window's first frame needs none of them. A disabled menu item can be
// highlighted, by the mouse and the keys, so that the status line says why it is disabled.
#pragma once

#include <QProxyStyle>

namespace shell {

class ShellStyle final : public QProxyStyle {
public:
    // The platform's style, or base (taken over) when given.
    explicit ShellStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // Makes the application's style one (once).
    static void install();
};

} // namespace shell
