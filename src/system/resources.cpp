/*
 * Reads files from Qt's resource system, where the prefix ":" marks a resource path.
 */
#include "system/resources.h"

#include <QResource>

namespace platform {

std::string BuiltInData(const std::string& name)
{
    const QResource resource(QString::fromStdString(":" + name));
    if (!resource.isValid())
        return {};
    return resource.uncompressedData().toStdString();
}

}  // namespace platform
