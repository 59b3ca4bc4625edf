// Read first in every C++ file when the compiler is GCC 12 (Suite.cmake): GCC 12 reports
// -Wrestrict inside libstdc++'s own string copy (char_traits<char>::copy) once it inlines an
// assignment, insert or "text" + string at -O3 (GCC bug 105329), a false positive of that
// compiler alone. The string header is read here with the warning off, so it is off only in
// those library lines; every line of the suite's own keeps the warning.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
