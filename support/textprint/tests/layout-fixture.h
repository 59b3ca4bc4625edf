// What the layout's tests lay pages out with: the metrics of a 4800-pixel-wide page with round
// font heights, and the e-mail list's texts.
#pragma once

#include "layout.h"

namespace textprint::test {

inline Metrics fixedMetrics() {
    Metrics m;
    m.width = 4800;
    m.title = {160, 80};
    m.heading = {92, 45};
    m.row = {69, 33};
    m.groupRow = {92, 45};
    return m;
}

inline PageTexts entryTexts() {
    PageTexts t;
    t.titleFormat = u"E-mail Address List - Page %d of %d";
    t.headings[0] = u"No.";
    t.headings[1] = u"Name";
    t.headings[2] = u"E-mail Address";
    t.printerName = u"Office";
    return t;
}

} // namespace textprint::test
