/*
 * Checks the lock that keeps a second copy of the program from running for the same user. Acquire
 * has three outcomes, which the tests tell apart: no value when another copy holds the lock, a
 * guard that is held, and an empty guard when no place can be used, so that the program may still
 * start. Forked children play the other copy or, with root rights, another user. LockPlaces builds
 * the folders, a case spoils some of them before Acquire is called, and WhereTheLockLies then
 * reads from the disk which places were used.
 */
#include "system/instance_lock.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

using platform::InstanceLock;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // A null value removes the variable for the test. The old value is copied at once, because
    // setenv may overwrite the storage getenv points into. The name is kept as a bare pointer and
    // must outlive the object, as a literal does.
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
    // Empty when the variable was not set at all, which the destructor must tell from one set to
    // an empty string.
    std::optional<std::string> old_;
};

constexpr const char* kName = "Bildkranz2005 v.0";

TEST(InstanceLock, LockFileNameKeepsOnlyPrintableAsciiAndNoSeparator)
{
    struct Case {
        std::string name;
        std::string fileName;
    };
    // Every byte that is not printable ASCII, and every slash, becomes one underscore, while dots
    // and spaces stay. The count goes by bytes: the U umlaut takes two in UTF-8 and gives two
    // underscores. 7F is the first value past the printable range.
    const Case cases[] = {
        {kName, "Bildkranz2005 v.0.lock"},
        {"../up/and/away", ".._up_and_away.lock"},
        {"tab\there", "tab_here.lock"},
        {"\xc3\x9c"
         "ber",
         "__ber.lock"},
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

    // lstat looks at the entry itself, so a link to a regular file would not pass as one.
    struct stat status {};
    ASSERT_EQ(::lstat((folder / "Bildkranz2005 v.0.lock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A classic fcntl record lock belongs to the process and would not conflict with itself here.
    // The lock must belong to the opened file, as one taken with flock does.
    EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());
    // Another name is another instance.
    EXPECT_TRUE(InstanceLock::Acquire("other", folder.Path()).has_value());

    // A move hands the lock over without dropping it.
    InstanceLock moved = std::move(*first);
    // Destroys the object that was moved from. If it still had the lock, its destructor would
    // release it and the Acquire below would succeed.
    first.reset();
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());

    // Assigning over a held lock drops it.
    std::optional<InstanceLock> other = InstanceLock::Acquire("other", folder.Path());
    // The earlier lock on this name was a temporary, released at the end of its own statement, so
    // the name is free again.
    ASSERT_TRUE(other.has_value());
    // From here on moved holds the lock of "other", and the one on kName has to be free.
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
        // The first pipe carries one byte from the child, telling whether it got the lock. The
        // second carries no data: when the parent closes its end, the child's read returns and the
        // child ends.
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        // The child must close its own copy of the release pipe's write end. Otherwise its read
        // would not see the end of the pipe after the parent has closed the other copy.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // Taken after the fork, so the opened file belongs to the child alone. A lock taken
            // before it would be shared with the parent and would outlast the child.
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
        // If the child dies before it writes, read returns 0 and this counts as no lock. That
        // works because the parent has closed its own write end above; with it open, the read
        // would wait forever.
        gotLock_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~ChildHoldingTheLock()
    {
        // End leaves -1 here, as does a failed fork. The check is needed because kill with -1
        // signals every process the user may signal.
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
        // SIGKILL cannot be caught, so the child gets no chance to release anything itself.
        if (kill)
            ::kill(pid_, SIGKILL);
        else
            ::close(std::exchange(release_, -1));
        // Once waitpid returns, the system has closed the child's files, so the lock is gone
        // before the caller tries again.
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
    // The parent's write end of the release pipe. End sets it to -1 after closing it, so the
    // destructor cannot close a number that has since been given to another file.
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
        // Tried twice, because a refused attempt must not loosen the lock it ran into.
        EXPECT_FALSE(InstanceLock::Acquire(kName, folder.Path()).has_value());

        child.End(kill);
        // Neither way of ending runs the child's destructors, so a lock file may be left lying
        // there. Its mere existence must not count as a running copy.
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
    // mkdir takes the bits of the umask away, so the mode is set again to make the folder really
    // writable for everyone.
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
        // A value that is not held: the place cannot be used, but that must not look like another
        // running copy and stop the start.
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(lock->Held());
    }
    // The four bytes of "keep" are still there, so nothing was truncated or written through the
    // link.
    EXPECT_EQ(std::filesystem::file_size(folder / "target"), 4u);
    EXPECT_FALSE(std::filesystem::exists(folder / "open/Bildkranz2005 v.0.lock"));
}

TEST(InstanceLock, PlacesOfThisUserAreTheRuntimeFolderTheHomeOfTheUserDatabaseAndTmp)
{
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/test");
    // The home of the user database, not $HOME, which a program started by another user may carry.
    const ScopedEnvironment home("HOME", "/somewhere/else");
    // The folder named by the variable need not exist. The places are just paths at this stage;
    // whether one can be used is decided in Acquire, as the cases further down show.
    const InstanceLock::Places places = InstanceLock::Places::OfThisUser();
    EXPECT_EQ(places.runtimeFolder, "/run/user/test");
    // The entry lies in storage that getpwuid reuses, so it is fetched after OfThisUser, which
    // might make the same call.
    const struct passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(places.homeFolder, entry->pw_dir);
    EXPECT_EQ(places.temporaryFolder, "/tmp");
}

// A runtime folder, a home and a shared temporary folder for one test, each usable until a case
// spoils it.
class LockPlaces {
public:
    LockPlaces()
    {
        // Another user must be able to reach the shared folder.
        ::chmod(root_.Path().c_str(), 0711);
        // The modes are set after creation because the umask would take bits from them. 01777 is
        // what /tmp usually has: anyone may add entries, but the sticky bit keeps ordinary users
        // from removing or renaming those of others.
        for (const char* folder : {"runtime", "home", "tmp"})
            std::filesystem::create_directory(root_ / folder);
        ::chmod((root_ / "runtime").c_str(), 0700);
        ::chmod((root_ / "home").c_str(), 0755);
        ::chmod((root_ / "tmp").c_str(), 01777);
        places_ = {root_ / "runtime", root_ / "home", root_ / "tmp"};
    }

    // Handed out by reference so that a case can clear or redirect a place before Acquire sees it.
    // The folders on disk stay as they are.
    InstanceLock::Places& Places() { return places_; }
    std::string operator/(const std::string& name) const { return root_ / name; }
    std::string HomeLockFolder() const { return root_ / "home/.cache/bildkranz"; }
    // The uid in the name keeps the folders of several users apart in the one shared place.
    std::string TmpLockFolder() const { return root_ / ("tmp/bildkranz-" + std::to_string(::geteuid())); }

private:
    TempFolder root_;
    InstanceLock::Places places_;
};

// Where lock files of kName that are this user's lie: "runtime", "home" and "tmp" joined by "+" in
// this order, "" when in none.
std::string WhereTheLockLies(LockPlaces& places)
{
    const std::string fileName = InstanceLock::LockFileName(kName);
    // These are the places as first built, not as a case may have changed them: a runtime folder
    // redirected elsewhere is not looked at under "runtime".
    const std::pair<const char*, std::string> candidates[] = {
        {"runtime", places / "runtime"}, {"home", places.HomeLockFolder()}, {"tmp", places.TmpLockFolder()}};
    std::string where;
    for (const auto& [name, folder] : candidates) {
        struct stat status {};
        // A link or a file of another user does not count. The check sees that the file exists,
        // not that it is locked, so whether the guard works is tested separately with a second
        // Acquire.
        if (::lstat((folder + "/" + fileName).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid())
            where += (where.empty() ? "" : "+") + std::string(name);
    }
    return where;
}

// The mask includes the setuid, setgid and sticky bits, so the mode must be exactly 0700. A failed
// ASSERT leaves this function alone; the calling test goes on.
void ExpectPrivateFolder(const std::string& path)
{
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << path;
    EXPECT_EQ(status.st_mode & 07777, 0700u) << path;
    EXPECT_EQ(status.st_uid, ::geteuid()) << path;
}

TEST(InstanceLock, LocksTheUsersOwnPlaceAndTheRuntimeFolderWhenThereIsOne)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything; they
        // get the places as their argument.
        void (*spoil)(LockPlaces&);
        const char* where;  // "" for the empty guard
    };
    // The results follow one rule: the home and the runtime folder are both locked where they can
    // be used, the temporary folder serves when neither can, and without any place the guard is
    // empty. The spoiled entries differ from a usable one in one respect; the relative path, for
    // instance, leads to the same good folder and is refused just for being relative.
    const Case cases[] = {
        {"a usable runtime folder and home", [](LockPlaces&) {}, "runtime+home"},
        {"no runtime folder", [](LockPlaces& p) { p.Places().runtimeFolder.clear(); }, "home"},
        {"a relative runtime folder",
         [](LockPlaces& p) { p.Places().runtimeFolder = std::filesystem::relative(p / "runtime").string(); }, "home"},
        {"a runtime folder anyone may write to", [](LockPlaces& p) { ::chmod((p / "runtime").c_str(), 0777); }, "home"},
        {"a runtime folder that is missing", [](LockPlaces& p) { p.Places().runtimeFolder = p / "gone"; }, "home"},
        {"the runtime folder is the home's lock folder",
         [](LockPlaces& p) {
             std::filesystem::create_directories(p.HomeLockFolder());
             ::chmod((p / "home/.cache").c_str(), 0700);
             ::chmod(p.HomeLockFolder().c_str(), 0700);
             // Both places are now one folder. Locking the same file twice would make the copy run
             // into its own lock and take itself for a second one, so it has to be locked once.
             p.Places().runtimeFolder = p.HomeLockFolder();
         },
         "home"},
        // A home that cannot be had leaves the guard to the runtime folder: nothing goes to /tmp.
        {"a runtime folder, no home", [](LockPlaces& p) { p.Places().homeFolder.clear(); }, "runtime"},
        {"no runtime folder, a home that its group may write to",
         [](LockPlaces& p) {
             p.Places().runtimeFolder.clear();
             ::chmod((p / "home").c_str(), 0775);
         },
         "tmp"},
        {"no runtime folder, no home",
         [](LockPlaces& p) {
             p.Places().runtimeFolder.clear();
             p.Places().homeFolder.clear();
         },
         "tmp"},
        {"no runtime folder, a home whose .cache is a link",
         [](LockPlaces& p) {
             p.Places().runtimeFolder.clear();
             // The link leads to a folder of this user with mode 0700, which would do by itself.
             // Being a link is the one thing that rules it out.
             std::filesystem::create_directory_symlink(p / "runtime", p / "home/.cache");
         },
         "tmp"},
        {"no runtime folder, a home whose .cache anyone may write to",
         [](LockPlaces& p) {
             p.Places().runtimeFolder.clear();
             // Made beforehand with the wrong mode: Acquire must not tighten and use it, but go on
             // to the next place.
             std::filesystem::create_directory(p / "home/.cache");
             ::chmod((p / "home/.cache").c_str(), 0777);
         },
         "tmp"},
        {"nowhere",
         [](LockPlaces& p) {
             p.Places().runtimeFolder.clear();
             p.Places().homeFolder.clear();
             p.Places().temporaryFolder = p / "missing";
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockPlaces places;
        c.spoil(places);
        const std::string where = c.where;
        const bool guarded = !where.empty();
        {
            // The inner block ends both guards before the last Acquire of the case, which needs
            // the locks to be free.
            const std::optional<InstanceLock> lock = InstanceLock::Acquire(kName, places.Places());
            ASSERT_TRUE(lock.has_value());
            EXPECT_EQ(lock->Held(), guarded);
            EXPECT_EQ(WhereTheLockLies(places), where);
            // A second copy meets the same lock; nothing is set up where the lock does not lie.
            const std::optional<InstanceLock> second = InstanceLock::Acquire(kName, places.Places());
            // An empty guard holds nothing, so it cannot keep a second copy out: then both calls
            // return a value. With a real guard the second returns none.
            EXPECT_EQ(second.has_value(), !guarded);
            EXPECT_EQ(std::filesystem::exists(places.HomeLockFolder()), where.find("home") != std::string::npos);
            EXPECT_EQ(std::filesystem::exists(places.TmpLockFolder()), where.find("tmp") != std::string::npos);
        }
        // Apart from the case that prepares them, these folders did not exist before, so the modes
        // checked are those Acquire gave them.
        if (where.find("home") != std::string::npos) {
            ExpectPrivateFolder(places / "home/.cache");
            ExpectPrivateFolder(places.HomeLockFolder());
        }
        if (where.find("tmp") != std::string::npos)
            ExpectPrivateFolder(places.TmpLockFolder());
        // Once the first copy has ended, the next one takes the locks in the same places.
        const std::optional<InstanceLock> again = InstanceLock::Acquire(kName, places.Places());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->Held(), guarded);
    }
}

// One user, one guard: copies of one user with a home, started with different environments (a
// runtime folder or none, another runtime folder, one that cannot be used), meet each other,
// whichever starts first.
TEST(InstanceLock, CopiesOfOneUserMeetWhateverTheirRuntimeFolder)
{
    enum class Runtime { Usable, Other, None, Unusable };
    struct Case {
        const char* name;
        Runtime first;
        Runtime second;
    };
    const Case cases[] = {
        {"with, then without a runtime folder", Runtime::Usable, Runtime::None},
        {"without, then with a runtime folder", Runtime::None, Runtime::Usable},
        {"two different runtime folders", Runtime::Usable, Runtime::Other},
        {"with, then with one anyone may write to", Runtime::Usable, Runtime::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockPlaces places;
        std::filesystem::create_directory(places / "other");
        std::filesystem::create_directory(places / "open");
        ::chmod((places / "other").c_str(), 0700);
        ::chmod((places / "open").c_str(), 0777);
        // Works on a copy, so the choice for the first call does not carry over to the second. The
        // home and the temporary folder are the same in both.
        const auto placesWith = [&](Runtime runtime) {
            InstanceLock::Places copy = places.Places();
            switch (runtime) {
            case Runtime::Usable:
                break;
            case Runtime::Other:
                copy.runtimeFolder = places / "other";
                break;
            case Runtime::None:
                copy.runtimeFolder.clear();
                break;
            case Runtime::Unusable:
                copy.runtimeFolder = places / "open";
                break;
            }
            return copy;
        };
        const std::optional<InstanceLock> first = InstanceLock::Acquire(kName, placesWith(c.first));
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(first->Held());
        // The two copies meet in the home. With Usable and then None, the first locks the runtime
        // folder and the home; the second tries the home alone and finds it taken. If a usable
        // runtime folder made the home lock unnecessary, these two would both start.
        EXPECT_FALSE(InstanceLock::Acquire(kName, placesWith(c.second)).has_value());
    }
}

TEST(InstanceLock, AHomeAlreadySetUpIsUsedAsItIs)
{
    LockPlaces places;
    places.Places().runtimeFolder.clear();
    std::filesystem::create_directories(places.HomeLockFolder());
    ::chmod((places / "home/.cache").c_str(), 0755);
    ::chmod(places.HomeLockFolder().c_str(), 0750);
    const std::optional<InstanceLock> lock = InstanceLock::Acquire(kName, places.Places());
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->Held());
    EXPECT_EQ(WhereTheLockLies(places), "home");
    struct stat status {};
    ASSERT_EQ(::stat(places.HomeLockFolder().c_str(), &status), 0);
    // 0750 is wider than the 0700 Acquire gives to a new folder, but nobody except the owner may
    // write there. Such a folder is accepted, and its mode must be left alone.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
}

// Another user, simulated by a uid that no file of the test has: only root can give files to it or
// run as it.
constexpr uid_t kOtherUser = 54321;

// A process of another user that makes /tmp's bildkranz-<uid> of this user first, as a folder of
// its own that anyone may enter, with the lock file in it, holds an exclusive lock on that file,
// and waits for its end.
class OtherUserHoldingAFakeLock {
public:
    explicit OtherUserHoldingAFakeLock(const std::string& folder)
    {
        const std::string file = folder + "/" + InstanceLock::LockFileName(kName);
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            char held = 'n';
            // The order matters: once setuid has given up root, the groups could no longer be
            // changed. The folder is then made under the other uid, and chmod restores the bits
            // the umask took. If a step fails, held stays 'n' and the test stops at Holds.
            if (::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 &&
                ::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 0777) == 0) {
                const int lock = ::open(file.c_str(), O_RDWR | O_CREAT, 0666);
                // Mode 0666 lets everyone open the file, so permissions alone would not keep this
                // user from running into the lock. LOCK_NB makes flock fail at once instead of
                // waiting. The descriptor stays open until the child exits, because closing it
                // would drop the lock.
                if (lock >= 0 && ::fchmod(lock, 0666) == 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
                    held = 'y';
            }
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
            char ignored;
            [[maybe_unused]] const ssize_t got = ::read(release_[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char held = 'n';
        holds_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    // Closing the pipe comes first, since that ends the child's read. Waiting first would block
    // both processes forever.
    ~OtherUserHoldingAFakeLock()
    {
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    OtherUserHoldingAFakeLock(const OtherUserHoldingAFakeLock&) = delete;
    OtherUserHoldingAFakeLock& operator=(const OtherUserHoldingAFakeLock&) = delete;

    bool Holds() const { return holds_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool holds_ = false;
};

TEST(InstanceLock, NoOtherUserCanTurnTheGuardOffFakeItOrStopTheStart)
{
    // What another user can make in the shared temporary folder before this user's first start.
    struct Attack {
        const char* name;
        // Giving a folder to another uid takes root, so such an entry is left out in an ordinary
        // run.
        bool needsRoot;
        void (*make)(LockPlaces&);
    };
    // The first four entries belong to the uid running the test, so their kind alone must rule
    // them out, not their owner. Opening a FIFO can block until the other end is opened, so that
    // entry also shows that Acquire does not hang. The first link leads to a private folder that
    // would be usable if named directly.
    const Attack attacks[] = {
        {"a file", false, [](LockPlaces& p) { std::ofstream(p.TmpLockFolder()) << "keep"; }},
        {"a FIFO", false, [](LockPlaces& p) { ASSERT_EQ(::mkfifo(p.TmpLockFolder().c_str(), 0666), 0); }},
        {"a link to a folder of this user", false,
         [](LockPlaces& p) {
             std::filesystem::create_directory(p / "mine");
             ::chmod((p / "mine").c_str(), 0700);
             std::filesystem::create_directory_symlink(p / "mine", p.TmpLockFolder());
         }},
        {"a link to nowhere", false,
         [](LockPlaces& p) { std::filesystem::create_directory_symlink(p / "nowhere", p.TmpLockFolder()); }},
        {"a folder of another user", true,
         [](LockPlaces& p) {
             ASSERT_EQ(::mkdir(p.TmpLockFolder().c_str(), 0700), 0);
             ASSERT_EQ(::chown(p.TmpLockFolder().c_str(), kOtherUser, kOtherUser), 0);
         }},
    };
    int skipped = 0;
    // With a home, the spoiled temporary folder must not matter. Without one it is the last place
    // left, and the guard has to come out empty.
    for (const bool homeUsable : {true, false}) {
        for (const Attack& attack : attacks) {
            SCOPED_TRACE(std::string(attack.name) + (homeUsable ? ", a usable home" : ", no usable home"));
            if (attack.needsRoot && ::geteuid() != 0) {
                ++skipped;
                continue;
            }
            LockPlaces places;
            places.Places().runtimeFolder.clear();
            if (!homeUsable)
                places.Places().homeFolder.clear();
            attack.make(places);
            struct stat made {};
            // An ASSERT that fails inside make leaves just the lambda, so this check is what stops
            // the test when nothing was made.
            ASSERT_EQ(::lstat(places.TmpLockFolder().c_str(), &made), 0);

            const std::optional<InstanceLock> first = InstanceLock::Acquire(kName, places.Places());
            // Never a refusal to start; with a home, a real guard there.
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first->Held(), homeUsable);
            EXPECT_EQ(WhereTheLockLies(places), homeUsable ? "home" : "");
            // With a home the second copy is refused. Without one both may start, since an empty
            // guard keeps nobody out.
            EXPECT_EQ(InstanceLock::Acquire(kName, places.Places()).has_value(), !homeUsable);
            // What the other user made is left as it was.
            struct stat after {};
            ASSERT_EQ(::lstat(places.TmpLockFolder().c_str(), &after), 0);
            // The mode includes the type of the entry, so a file or link replaced by a folder
            // would show here as well.
            EXPECT_EQ(after.st_mode, made.st_mode);
            EXPECT_EQ(after.st_uid, made.st_uid);
            EXPECT_EQ(after.st_size, made.st_size);
        }
    }
    if (::geteuid() != 0) {
        // One entry needs root and is met once for each state of the home, which makes two.
        // Another such entry in the table changes this number.
        EXPECT_EQ(skipped, 2);
        GTEST_SKIP() << "the attacks by another owner need root";
    }
}

TEST(InstanceLock, ALockHeldByAnotherUserNeverCountsAsAnotherCopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    for (const bool homeUsable : {true, false}) {
        SCOPED_TRACE(homeUsable ? "a usable home" : "no usable home");
        LockPlaces places;
        places.Places().runtimeFolder.clear();
        if (!homeUsable)
            places.Places().homeFolder.clear();
        // Declared after places and so destroyed before it: the child has ended by the time the
        // folders go.
        OtherUserHoldingAFakeLock other(places.TmpLockFolder());
        ASSERT_TRUE(other.Holds());
        const std::optional<InstanceLock> lock = InstanceLock::Acquire(kName, places.Places());
        ASSERT_TRUE(lock.has_value());
        // The lock in the temporary folder is really held, yet it lies in a folder of another
        // user. Without a home the answer must be an empty guard, not the missing value that
        // stands for a running copy.
        EXPECT_EQ(lock->Held(), homeUsable);
        EXPECT_EQ(WhereTheLockLies(places), homeUsable ? "home" : "");
    }
}

}  // namespace
