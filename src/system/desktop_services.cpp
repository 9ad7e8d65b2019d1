/*
 * Asks the C library, the kernel and Qt for what the desktop knows, and keeps no state of its own
 * between calls.
 */
#include "system/desktop_services.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, and 16384 bytes are used then. The strings
    // of the entry lie in this buffer, so it must live until the return has copied pw_dir.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

bool IsSameFolder(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    if (first.empty() || second.empty() || stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0)
        return false;
    // An inode number is unique only within its device, so both have to agree.
    return S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool OpenInBrowser(const std::string& path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(bytes)));
}

bool OpenWebAddress(const std::string& address)
{
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

int DoubleClickInterval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

}  // namespace platform
