/*
 * Keeps a map of byte strings in an INI file through QSettings and guards both directions with
 * plain system calls. Reading opens and checks the file by descriptor, lets QSettings parse it by
 * name, and then compares the two, so values are handed out only after the last check. Writing
 * fills a temporary file in the same folder, syncs it and renames it over the old one. VariantOf
 * and BytesOf are the two halves of the value conversion and have to change together.
 */
#include "system/settings_file.h"

#include "system/desktop_services.h"
#include "system/file_descriptor.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

constexpr const char* kFolderName = "bildkranz";
constexpr const char* kFileName = "bildkranz.conf";

QString NameOf(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The result is never empty and gets shorter with each call until it is "/", which is where
// MakeFolder's climb through missing parents ends.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Tests by a round trip: a lone byte 0xE4 decodes to the replacement character, comes back as
// three other bytes and so compares unequal.
bool IsUtf8(const std::string& bytes)
{
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

QVariant VariantOf(const std::string& bytes)
{
    if (IsUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A value with a comma outside quotes, as in a file edited by hand, comes from QSettings as a
// string list; it is joined again, so that "a, b" stays one value.
std::string BytesOf(const QVariant& value)
{
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (value.typeId() == QMetaType::QStringList)
        bytes = value.toStringList().join(QStringLiteral(", ")).toUtf8();
    else
        bytes = value.toString().toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Makes the folder (and a missing parent, as the configuration home may be missing) with mode 0700.
bool MakeFolder(const std::string& folder)
{
    // A folder that exists already counts as success and keeps the mode it has. Only ENOENT, a
    // missing parent, leads to the recursion below, after which the same mkdir is tried once more.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT || folder == "/")
        return false;
    return MakeFolder(FolderOf(folder)) && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

bool SyncPath(const std::string& path, int flags)
{
    const FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW));
    return file.IsOpen() && ::fsync(file.Get()) == 0;
}

}  // namespace

std::string UsersSettingsFilePath()
{
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        base = config;
    else if (const std::string home = HomeFolder(); !home.empty())
        base = home + (home.ends_with('/') ? ".config" : "/.config");
    else
        return {};
    if (!base.ends_with('/'))
        base += '/';
    return base + kFolderName + "/" + kFileName;
}

SettingsFileContents ReadSettingsFile(const std::string& path)
{
    SettingsFileContents contents;
    // Non-blocking, so that a pipe in the file's place cannot hold the start-up.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsOpen()) {
        // ENOTDIR means that a parent in the path is no folder, so the file cannot exist there
        // either.
        contents.outcome = errno == ENOENT || errno == ENOTDIR ? SettingsRead::Absent : SettingsRead::Unreadable;
        return contents;
    }
    struct stat before {};
    if (::fstat(file.Get(), &before) != 0) {
        contents.outcome = SettingsRead::Unreadable;
        return contents;
    }
    if (!S_ISREG(before.st_mode))
        contents.outcome = SettingsRead::NotAFile;
    else if (before.st_uid != ::geteuid())
        contents.outcome = SettingsRead::ForeignOwned;
    else if (before.st_size == 0)
        contents.outcome = SettingsRead::Empty;
    else if (before.st_size > kMostSettingsBytes)
        contents.outcome = SettingsRead::TooLarge;
    else
        contents.outcome = SettingsRead::Read;
    if (contents.outcome != SettingsRead::Read)
        return contents;

    // The size comes from the descriptor's fstat. A file that has shrunk since then ends the loop
    // early and is Unreadable; one that has grown is caught by the comparison at the end.
    std::string bytes(static_cast<std::size_t>(before.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    if (got != bytes.size()) {
        contents.outcome = SettingsRead::Unreadable;
        return contents;
    }
    // The bytes read here serve only as a test that the file is readable and free of NUL; the
    // values come from QSettings' own reading.
    if (bytes.find('\0') != std::string::npos) {
        contents.outcome = SettingsRead::Damaged;
        return contents;
    }

    // Filled aside and moved into contents last, so that each refusal returns an empty map.
    SettingsValues values;
    {
        const QSettings settings(NameOf(path), QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        if (settings.status() != QSettings::NoError) {
            contents.outcome = SettingsRead::Damaged;
            return contents;
        }
        for (const QString& key : keys) {
            const QByteArray name = key.toUtf8();
            values[std::string(name.constData(), static_cast<std::size_t>(name.size()))] = BytesOf(settings.value(key));
        }
    }
    // QSettings read the file by its name: it must still be the file that was checked above.
    struct stat after {};
    // A file renamed into place shows another inode, one edited in place another size or
    // modification time.
    if (::stat(path.c_str(), &after) != 0 || !SameFile(before, after)) {
        contents.outcome = SettingsRead::Damaged;
        return contents;
    }
    contents.values = std::move(values);
    return contents;
}

bool WriteSettingsFile(const std::string& path, const SettingsValues& values)
{
    const std::string folder = FolderOf(path);
    if (!MakeFolder(folder))
        return false;
    // It lies beside the target because rename works only within one file system. mkstemp writes
    // the name it chose over the X's in this string.
    std::string temporary = path + ".XXXXXX";
    {
        const FileDescriptor made(::mkstemp(temporary.data()));
        if (!made.IsOpen())
            return false;
    }
    bool written = false;
    {
        QSettings settings(NameOf(temporary), QSettings::IniFormat);
        settings.clear();
        for (const auto& [key, value] : values)
            settings.setValue(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), VariantOf(value));
        // Writes now instead of in the destructor, so that status can report a failed write before
        // the file is renamed.
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    // QSettings replaces the temporary file through a file of its own, which keeps mode 0600.
    if (written)
        written = ::chmod(temporary.c_str(), 0600) == 0 && SyncPath(temporary, O_RDONLY) &&
                  ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself last through a crash. The result is not used, as the new file is
    // already in place.
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

// A file that was already missing counts as removed. rmdir refuses a folder that still holds
// something, so its failure is expected and ignored.
bool RemoveSettingsFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    ::rmdir(FolderOf(path).c_str());
    return true;
}

}  // namespace platform
