#include "support/viewercatcher.h"

#include "support/urlcatcher.h"

#include <QDir>

namespace vorn::test {

struct ViewerCatcher::Impl {
    UrlCatcher catcher;
};

ViewerCatcher::ViewerCatcher() : impl_(std::make_unique<Impl>()) {}
ViewerCatcher::~ViewerCatcher() = default;

QStringList ViewerCatcher::opened(int) const
{
    // Qt's desktop services call the handler at once.
    QStringList paths;
    for (const QUrl& url : impl_->catcher.urls)
        paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    return paths;
}

} // namespace vorn::test
