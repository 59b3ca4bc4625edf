// The feature tool the setup engine of the extra-tool test offers beside the shipped ones: its
// command, its menu text (extra-tool-strings.txt) and its Brisolt.ini section.
#pragma once

namespace extratool {

inline constexpr int kCommand = 30015;
inline constexpr int kText = 29901;
inline constexpr const char* kSection = "TonerReport_FuncInfo";

} // namespace extratool
