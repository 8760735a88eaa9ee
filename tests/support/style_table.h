#pragma once
// The style registry's table is the process's, as the toolkit's is; a test that builds
// windows of different looks in one process starts each from a clean one.

namespace vorn::gui {

void forgetEveryStyle();

} // namespace vorn::gui
