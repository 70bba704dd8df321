#include "ui/resources.h"

#include <QHash>

// Resources of a static library must be registered by hand, from the global namespace.
static void initPictureResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace Resources {

const QImage &picture(int id)
{
    static QHash<int, QImage> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        initPictureResources();
        it = cache.insert(id, QImage(QStringLiteral(":/pictures/%1.png").arg(id)));
    }
    return *it;
}

} // namespace Resources
