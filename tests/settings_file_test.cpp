// The settings file: values come back byte for byte, the file is replaced through a temporary file
// of mode 0600, a file that cannot be trusted is refused and read no further, and its place follows
// XDG_CONFIG_HOME, else the home folder.
#include "system/settings_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

using platform::SettingsRead;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A good file of exactly `size` bytes: the head, then a long title.
void WriteSized(const std::string& path, const std::string& head, std::size_t size)
{
    const std::string start = head + "[gallery]\ntitle=";
    // The 1 taken off is for the closing newline. With the 24-byte head used below, `start` has 40
    // bytes, so a size of 1048576 needs 1048535 letters. `size` must be greater than
    // `start.size()`, else the unsigned subtraction wraps. The stream is a temporary, closed at
    // the end of this statement, so the size check sees the whole file.
    std::ofstream(path) << start << std::string(size - start.size() - 1, 'x') << "\n";
    ASSERT_EQ(std::filesystem::file_size(path), size);
}

// Sets or unsets an environment variable for the object's lifetime.
class ScopedVariable {
public:
    // A null `value` unsets the variable. The old value is copied because the pointer from
    // `getenv` may not survive `setenv`; the name is kept as a bare pointer and must outlive the
    // object, as a literal does.
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        // An empty optional means the variable was not set before, which differs from having been
        // set to an empty string, so it is unset again.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsFileTest, EveryValueReadsBackByteForByte)
{
    TempFolder folder;
    const std::string path = folder / "config/bildkranz/bildkranz.conf";
    // A key without a slash lands in the `[General]` section; otherwise the part before the slash
    // names the section, so `gallery/title` is `title` under `[gallery]`.
    const platform::SettingsValues values = {
        {"remember", "true"},
        {"gallery/title", "Urlaub, Sommer 2026 \xe2\x80\x93 am See"},  // a comma and UTF-8
        {"gallery/description", "Zwei\nZeilen; = und # und \"Zitat\""},
        {"gallery/target", "/home/b\xe4r/web"},  // Windows-1252 bytes, no UTF-8
        {"gallery/empty", ""},
        {"gallery/at", "@ByteArray(nothing)"},
        {"list/file1", "/pictures/a b/\\back\\slash.jpg"},
    };
    ASSERT_TRUE(platform::WriteSettingsFile(path, values));
    const platform::SettingsFileContents read = platform::ReadSettingsFile(path);
    ASSERT_EQ(read.outcome, SettingsRead::Read);
    EXPECT_EQ(read.values, values);

    const std::string text = Contents(path);
    // This pins the layout on disk, which the round trip above cannot see. The search for the
    // title stops before the dash, so it says nothing about how bytes outside ASCII are stored.
    EXPECT_NE(text.find("[General]\nremember=true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[gallery]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("title=\"Urlaub, Sommer 2026"), std::string::npos) << text;

    struct stat file {};
    struct stat made {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat((folder / "config/bildkranz").c_str(), &made), 0);
    // The mask drops the file type bits that `st_mode` also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    // Nothing beside the file: no temporary file, no lock file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "config/bildkranz"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SettingsFileTest, WritingReplacesTheWholeFileAndRemovingTakesTheEmptyFolderWithIt)
{
    TempFolder folder;
    const std::string path = folder / "bildkranz/bildkranz.conf";
    ASSERT_TRUE(platform::WriteSettingsFile(path, {{"remember", "true"}, {"gallery/title", "first"}}));
    // The second set leaves out `gallery/title`, which must then be gone: a write replaces the
    // values and does not merge them with the old ones.
    ASSERT_TRUE(platform::WriteSettingsFile(path, {{"remember", "true"}, {"gallery/rows", "3"}}));
    EXPECT_EQ(platform::ReadSettingsFile(path).values,
              (platform::SettingsValues{{"remember", "true"}, {"gallery/rows", "3"}}));
    EXPECT_TRUE(platform::RemoveSettingsFile(path));
    EXPECT_FALSE(std::filesystem::exists(folder / "bildkranz"));
    // Removing what is already absent counts as success.
    EXPECT_TRUE(platform::RemoveSettingsFile(path));  // nothing left to remove
}

TEST(SettingsFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TempFolder folder;
    const std::string path = folder / "bildkranz/bildkranz.conf";
    ASSERT_TRUE(platform::WriteSettingsFile(path, {{"remember", "true"}, {"gallery/title", "kept"}}));
    // A folder in the file's place cannot be renamed over.
    const std::string blocked = folder / "blocked/bildkranz.conf";
    std::filesystem::create_directories(blocked);
    EXPECT_FALSE(platform::WriteSettingsFile(blocked, {{"remember", "true"}}));
    // The one entry is the blocking folder itself; a temporary file left behind would make it two.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder / "blocked"), std::filesystem::directory_iterator()),
        1);
    EXPECT_EQ(platform::ReadSettingsFile(path).values.at("gallery/title"), "kept");
}

TEST(SettingsFileTest, FilesThatCannotBeTrustedAreRefused)
{
    // `make` puts something at the path, or nothing for the missing file. The size limit is held
    // from both sides: 1048576 bytes are read, 1048577 are too large. The pipe has no writer, so a
    // plain blocking open for reading would hang the test.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        SettingsRead outcome;
    };
    const std::string good = "[General]\nremember=true\n";
    const Case cases[] = {
        {"missing", [](const std::string&) {}, SettingsRead::Absent},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, SettingsRead::NotAFile},
        {"pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, SettingsRead::NotAFile},
        {"empty", [](const std::string& path) { std::ofstream(path).flush(); }, SettingsRead::Empty},
        {"one byte over 1 MiB", [&](const std::string& path) { WriteSized(path, good, (1 << 20) + 1); },
         SettingsRead::TooLarge},
        {"NUL bytes", [&](const std::string& path) { std::ofstream(path) << good << std::string(4, '\0'); },
         SettingsRead::Damaged},
        {"another user's",
         [&](const std::string& path) {
             std::ofstream(path) << good;
             // Giving a file away takes root. For an ordinary user the file stays their own, and
             // the row expects it to be read.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0 ? SettingsRead::ForeignOwned : SettingsRead::Read},
        {"exactly 1 MiB", [&](const std::string& path) { WriteSized(path, good, 1 << 20); }, SettingsRead::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per row keeps one row's file, folder or pipe out of the next row's way.
        TempFolder folder;
        const std::string path = folder / "bildkranz.conf";
        c.make(path);
        const platform::SettingsFileContents read = platform::ReadSettingsFile(path);
        EXPECT_EQ(read.outcome, c.outcome);
        // A refused file gives no values at all, even when, as in the NUL row, it begins with good
        // lines.
        if (read.outcome != SettingsRead::Read) {
            EXPECT_TRUE(read.values.empty());
        }
    }
}

// Root reads every file, so the file is read by a child that has become another user.
TEST(SettingsFileTest, AFileTheUserMayNotReadIsUnreadable)
{
    TempFolder folder;
    const std::string path = folder / "bildkranz.conf";
    std::ofstream(path) << "[General]\nremember=true\n";
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(platform::ReadSettingsFile(path).outcome, SettingsRead::Unreadable);
        return;
    }
    // `mkdtemp` makes the folder with mode 0700. Without search rights for others the child would
    // be stopped at the folder and never reach the file's own mode.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    // The file goes to the user the child becomes, so the owner matches and mode 0 is what stands
    // in the way.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through `_exit`, so it neither returns into gtest nor runs the destructor
    // of `folder`, which would delete the files under the parent. The outcome travels as the exit
    // status, which holds 0 to 255.
    if (child == 0) {
        // The group has to change first: once `setuid` has given up root, `setgid` to another
        // group is no longer allowed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(platform::ReadSettingsFile(path).outcome));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SettingsRead::Unreadable));
}

TEST(SettingsFileTest, ThePlaceFollowsXdgConfigHomeElseTheHomeFolder)
{
    const ScopedVariable home("HOME", "/home/anna");
    {
        const ScopedVariable config("XDG_CONFIG_HOME", "/srv/anna/config");
        EXPECT_EQ(platform::UsersSettingsFilePath(), "/srv/anna/config/bildkranz/bildkranz.conf");
    }
    {
        // A relative path is treated as if the variable were not set.
        const ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(platform::UsersSettingsFilePath(), "/home/anna/.config/bildkranz/bildkranz.conf");
    }
    {
        const ScopedVariable config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(platform::UsersSettingsFilePath(), "/home/anna/.config/bildkranz/bildkranz.conf");
        // The closing slash must not be doubled in the result. This inner HOME is undone at the
        // end of the block, which brings back the outer one.
        const ScopedVariable other("HOME", "/home/bert/");
        EXPECT_EQ(platform::UsersSettingsFilePath(), "/home/bert/.config/bildkranz/bildkranz.conf");
    }
}

}  // namespace
