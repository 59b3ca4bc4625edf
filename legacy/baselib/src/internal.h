// Helpers shared by the sources of baselib.
#pragma once

namespace baselib::detail {

// The company part of every registry key this library reads or writes.
inline constexpr const char* kCompany = "Veririd";

} // namespace baselib::detail
