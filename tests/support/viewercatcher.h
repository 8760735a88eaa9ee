#pragma once
// Stands in for the system's image viewer while it lives: what the program asks it to open
// is kept instead of shown. Elsewhere a handler for "file" URLs in Qt's desktop services;
// on Windows the shell's associations for .bmp and .png files, pointed at a small recorder program
// (the capture opens files through the shell there).

#include <QStringList>

#include <memory>

namespace vorn::test {

class ViewerCatcher {
public:
    ViewerCatcher();
    ~ViewerCatcher();
    ViewerCatcher(const ViewerCatcher&) = delete;
    ViewerCatcher& operator=(const ViewerCatcher&) = delete;

    // The paths handed to the viewer so far, with native separators. The shell starts its
    // viewer on its own, so this waits until `expected` have come, for at most 10 s.
    QStringList opened(int expected = 1) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorn::test
