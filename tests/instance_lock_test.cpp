#include "platform/instance_lock.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::InstanceLock;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

constexpr const char* kName = "Bildkranz2005 v.0";

TEST(InstanceLock, LockFileNameKeepsOnlyPrintableAsciiAndNoSeparator)
{
    struct Case {
        std::string name;
        std::string fileName;
    };
    const Case cases[] = {
        {kName, "Bildkranz2005 v.0.lock"},
        {"../up/and/away", ".._up_and_away.lock"},
        {"tab\there", "tab_here.lock"},
        {"\xc3\x9c" "ber", "__ber.lock"},
        {"del\x7f", "del_.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstanceLock::LockFileName(c.name), c.fileName);
    }
}

TEST(InstanceLock, SecondAcquireInTheSameProcessFailsUntilTheFirstIsReleased)
{
    TempFolder folder;
    std::optional<InstanceLock> first = InstanceLock::Acquire(kName, folder.Path());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->Held());

    struct stat status {};
    ASSERT_EQ(::lstat((folder / "Bildkranz2005 v.0.lock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());
    // Another name is another instance.
    EXPECT_TRUE(InstanceLock::Acquire("other", folder.Path()).has_value());

    // A move hands the lock over without dropping it.
    InstanceLock moved = std::move(*first);
    first.reset();
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());

    // Assigning over a held lock drops it.
    std::optional<InstanceLock> other = InstanceLock::Acquire("other", folder.Path());
    ASSERT_TRUE(other.has_value());
    moved = std::move(*other);
    const std::optional<InstanceLock> again = InstanceLock::Acquire(kName, folder.Path());
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->Held());
}

// A child takes the lock, tells the parent so through a pipe, and then waits for its end.
class ChildHoldingTheLock {
public:
    explicit ChildHoldingTheLock(const std::string& folder)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const std::optional<InstanceLock> lock = InstanceLock::Acquire(kName, folder);
            const char held = lock && lock->Held() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
            char ignored;
            [[maybe_unused]] const ssize_t got = ::read(release[0], &ignored, 1);
            ::_exit(0);  // without unwinding: the lock must go with the process
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        gotLock_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~ChildHoldingTheLock()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(release_);
    }
    ChildHoldingTheLock(const ChildHoldingTheLock&) = delete;
    ChildHoldingTheLock& operator=(const ChildHoldingTheLock&) = delete;

    bool GotLock() const { return gotLock_; }

    // Ends the child the given way and waits until it is gone.
    void End(bool kill)
    {
        if (kill)
            ::kill(pid_, SIGKILL);
        else
            ::close(std::exchange(release_, -1));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (kill)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool gotLock_ = false;
};

TEST(InstanceLock, AnotherProcessHoldsItUntilItEndsHoweverItEnds)
{
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed with SIGKILL" : "ended with _exit");
        TempFolder folder;
        ChildHoldingTheLock child(folder.Path());
        ASSERT_TRUE(child.GotLock());

        EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());
        EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());

        child.End(kill);
        const std::optional<InstanceLock> after = InstanceLock::Acquire(kName, folder.Path());
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(after->Held());
    }
}

TEST(InstanceLock, UnsafePlaceGivesAnEmptyGuardNotABusyOne)
{
    TempFolder folder;
    std::ofstream(folder / "target") << "keep";
    ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "linked.lock").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder / "open").c_str(), 0777), 0);

    struct Case {
        const char* name;
        std::string lockName;
        std::string folder;
    };
    const Case cases[] = {
        {"the lock file is a link", "linked", folder.Path()},
        {"a folder anyone may write to", kName, folder / "open"},
        {"a folder that is missing", kName, folder / "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<InstanceLock> lock = InstanceLock::Acquire(c.lockName, c.folder);
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(lock->Held());
    }
    EXPECT_EQ(std::filesystem::file_size(folder / "target"), 4u);
    EXPECT_FALSE(std::filesystem::exists(folder / "open/Bildkranz2005 v.0.lock"));
}

TEST(InstanceLock, LiesInTheRuntimeFolderWhenThatIsUsable)
{
    TempFolder runtime;
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string name = "instance-lock-test-" + std::to_string(::getpid());
    const std::optional<InstanceLock> lock = InstanceLock::Acquire(name);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->Held());
    EXPECT_TRUE(std::filesystem::is_regular_file(runtime / (name + ".lock")));
    EXPECT_FALSE(InstanceLock::Acquire(name).has_value());
}

TEST(InstanceLock, FallsBackToAPrivateTmpFolderWithoutAUsableRuntimeFolder)
{
    TempFolder open;
    ASSERT_EQ(::chmod(open.Path().c_str(), 0777), 0);
    // A relative path is refused even when it leads to a folder that would do.
    TempFolder usable;
    const std::string relative = std::filesystem::relative(usable.Path()).string();
    ASSERT_NE(relative.front(), '/');
    const std::string privateFolder = "/tmp/bildkranz-" + std::to_string(::geteuid());
    const std::string name = "instance-lock-test-" + std::to_string(::getpid());
    const std::string fileName = name + ".lock";

    const char* runtimes[] = {nullptr, "", relative.c_str(), open.Path().c_str()};
    for (const char* runtime : runtimes) {
        SCOPED_TRACE(runtime == nullptr ? "(unset)" : runtime);
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime);
        {
            const std::optional<InstanceLock> lock = InstanceLock::Acquire(name);
            ASSERT_TRUE(lock.has_value());
            EXPECT_TRUE(lock->Held());
            EXPECT_FALSE(InstanceLock::Acquire(name).has_value());
        }
        struct stat status {};
        ASSERT_EQ(::lstat(privateFolder.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_TRUE(std::filesystem::is_regular_file(privateFolder + "/" + fileName));
        ::unlink((privateFolder + "/" + fileName).c_str());
    }
}

}  // namespace
