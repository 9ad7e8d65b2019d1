/*
 * Hashes exactly the bytes of the view, embedded zeros included, with Qt's QCryptographicHash and
 * copies the hexadecimal form of the 32-byte digest into a string.
 */
#include "platform/digest.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace platform {

std::string Sha256Hex(std::string_view text)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    return std::string(digest.constData(), static_cast<std::size_t>(digest.size()));
}

}  // namespace platform
