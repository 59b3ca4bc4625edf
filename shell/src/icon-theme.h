// What the icon theme holds, told without Qt's own look-up where that look-up would be costly.
#pragma once

#include <QString>

namespace shell {

// Whether Qt's icon theme certainly has no image of that name: true only for the theme Qt takes
// when no desktop names one, when each of its folders has a current icon cache that lists no
// image by the name (nor by the shorter names Qt tries, cut at a dash), the theme inherits from
// no other, and no image of that name lies outside the themes. Asking Qt would parse the theme's
// whole index first (thousands of lines for that theme): the largest part of a program's first
// box. False whenever that cannot be told.
bool iconThemeLacks(const QString& name);

} // namespace shell
