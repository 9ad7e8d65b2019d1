// The single-instance guard: an exclusive lock on a file named after the instance name, held for as
// long as the InstanceLock lives. The system drops the lock when the process ends, however it ends,
// so a crashed copy never blocks the next start.
//
// One user meets one guard whatever the environment says: the lock lies in the home's place, which
// depends only on the user, and, when $XDG_RUNTIME_DIR names a usable folder, also in that runtime
// folder (where copies of earlier versions took it). A copy that finds either lock held ends.
// - The home's place is <home>/.cache/bildkranz, with the home folder from the system's user
//   database (not $HOME), when the home is a folder of this user that no one else can write
//   (.cache and bildkranz are made with mode 0700 when missing, opened without following links,
//   and must be this user's and not writable by others).
// - The runtime folder counts when it is an absolute path to a folder of this user that no one
//   else can write.
// - Only when neither can be had: /tmp/bildkranz-<uid>, made with mode 0700 when missing and used
//   only while it is a real folder of this user with exactly that mode.
// So a user without a usable home (a system account) writes nothing to /tmp while it has a runtime
// folder, and is guarded by the environment: a copy with a runtime folder and one without do not
// meet. No other user can hold or fake any of these locks: another user can take the name in /tmp
// first, which is then refused. Acquire returns nothing only when another holder has a lock, which
// is always a copy of this same user.
// When no lock can be made anywhere it returns a lock that holds nothing: a guard that cannot be
// set up is no sign that another copy runs, so the program starts unguarded.
//
// The lock belongs to the open file, not to the process: a second Acquire in the same process
// fails while the first lock lives. The file is closed on exec; a child forked without exec shares
// the lock until it closes the inherited descriptor or ends.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace platform {

class InstanceLock {
public:
    // The places of the locks; an empty or relative path is no place.
    struct Places {
        std::string runtimeFolder;
        std::string homeFolder;
        std::string temporaryFolder;
        // $XDG_RUNTIME_DIR, the home of the effective user in the user database, "/tmp".
        static Places OfThisUser();
    };

    static std::optional<InstanceLock> Acquire(const std::string& name);
    static std::optional<InstanceLock> Acquire(const std::string& name, const Places& places);
    // As above with the lock file in `folder`, which must pass the same checks as the runtime
    // folder (a folder of this user that no one else can write).
    static std::optional<InstanceLock> Acquire(const std::string& name, const std::string& folder);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // False for the empty guard that Acquire hands out when no lock could be made.
    bool Held() const { return descriptors_[0] >= 0 || descriptors_[1] >= 0; }

    // The name as it appears in the lock file's name: "/" and every byte outside printable ASCII
    // become "_", and ".lock" is appended ("Bildkranz2005 v.0" -> "Bildkranz2005 v.0.lock").
    static std::string LockFileName(const std::string& name);

private:
    explicit InstanceLock(int descriptor) : descriptors_{descriptor, -1} {}
    // Locks the file in an opened folder (-1: none could be opened, which gives the empty guard).
    static std::optional<InstanceLock> LockIn(int folder, const std::string& name);

    // The lock in the user's own place and the one in the runtime folder; -1 where none is held.
    std::array<int, 2> descriptors_ = {-1, -1};
};

}  // namespace platform
