// The shell's images, drawn as SVG files under images/ in the suite folder: the toolbar images
// (engines name them by index in their menu items), and the small (16 x 16) and large (32 x 32)
// images of the list views (rows name them by index). A file is found by its two-digit index
// prefix ("toolbar/04-folder.svg"); a missing image is an empty icon.
#pragma once

#include <QIcon>
#include <QSize>

namespace shell::images {

inline constexpr QSize kToolbarSize(16, 15);
inline constexpr QSize kSmallSize(16, 16);
inline constexpr QSize kLargeSize(32, 32);

QIcon toolbar(int index);
QIcon small(int index);
QIcon large(int index);
// A list row's image: drawn from the small image at the small size and below, from the large one
// above it, so one model serves the report, list, small-icon and icon views.
QIcon listIcon(int index);

} // namespace shell::images
