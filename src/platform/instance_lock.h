// The single-instance guard: an exclusive lock on a file named after the instance name, held for as
// long as the InstanceLock lives. The system drops the lock when the process ends, however it ends,
// so a crashed copy never blocks the next start.
//
// The lock file lies in the first of these places that can be had:
// - the user's runtime folder, $XDG_RUNTIME_DIR, when that is an absolute path to a folder of this
//   user that no one else can write;
// - <home>/.cache/bildkranz, with the home folder from the system's user database, when the home is
//   a folder of this user that no one else can write (.cache and bildkranz are made with mode 0700
//   when missing, opened without following links, and must be this user's and not writable by
//   others);
// - /tmp/bildkranz-<uid>, made with mode 0700 when missing and used only while it is a real folder
//   of this user with exactly that mode.
// Which place that is depends only on this user's environment, home and files, so every copy of
// this user meets the same lock, and no other user can hold or fake it. Another user can take the
// name in /tmp first; it is then refused, which leaves the guard off only for a user who has no
// usable runtime folder and no usable home. Acquire returns nothing only when another holder has
// the lock, which is always a copy of this same user.
// When no lock can be made anywhere it returns a lock that holds nothing: a guard that cannot be
// set up is no sign that another copy runs, so the program starts unguarded.
//
// The lock belongs to the open file, not to the process: a second Acquire in the same process
// fails while the first lock lives. The file is closed on exec; a child forked without exec shares
// the lock until it closes the inherited descriptor or ends.
#pragma once

#include <optional>
#include <string>

namespace platform {

class InstanceLock {
public:
    // The places tried in turn; an empty or relative path is no place.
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
    bool Held() const { return descriptor_ >= 0; }

    // The name as it appears in the lock file's name: "/" and every byte outside printable ASCII
    // become "_", and ".lock" is appended ("Bildkranz2005 v.0" -> "Bildkranz2005 v.0.lock").
    static std::string LockFileName(const std::string& name);

private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
    // Locks the file in an opened folder (-1: none could be opened, which gives the empty guard).
    static std::optional<InstanceLock> LockIn(int folder, const std::string& name);

    int descriptor_ = -1;
};

}  // namespace platform
