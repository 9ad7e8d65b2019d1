// RemoteFolder: the calls go to a connection of the upload module, loaded on the first use.
#include "system/remote_folder.h"

#include <dlfcn.h>

#include <utility>

namespace platform {
namespace {

// In place of a connection when the upload module cannot be loaded: every call fails as one that
// finds no server does, and says why.
class MissingModule final : public RemoteFolderConnection {
public:
    explicit MissingModule(std::string detail) : detail_(std::move(detail)) {}
    RemoteError Connect() override { return RemoteError::Connect; }
    RemoteError Fetch(const std::string&, std::int64_t, std::string* content) override
    {
        // Emptied although nothing was read, so that a caller reusing one string does not take an
        // earlier file's bytes for this one's. The pointer must not be null.
        content->clear();
        return RemoteError::Connect;
    }
    RemoteError Store(const std::string&, const std::string&, std::span<const std::uint8_t>, bool,
                      const std::function<void(std::int64_t)>&) override
    {
        return RemoteError::Connect;
    }
    RemoteError Probe(const std::string&, std::int64_t* size) override
    {
        // The size is optional (Probe defaults it to null), and -1 is the value for a size that is
        // not known.
        if (size)
            *size = -1;
        return RemoteError::Connect;
    }
    RemoteError Remove(const std::string&) override { return RemoteError::Connect; }
    RemoteError List(const std::string&, std::vector<std::string>* names) override
    {
        names->clear();
        return RemoteError::Connect;
    }
    RemoteError ListSizes(const std::string&, std::map<std::string, std::int64_t>* sizes, bool* whole) override
    {
        // No line was read, so none was left out: the error returned, not *whole, tells that the
        // listing failed.
        sizes->clear();
        *whole = true;
        return RemoteError::Connect;
    }
    RemoteError MakeFolder(const std::string&) override { return RemoteError::Connect; }
    // Returns a reference, so the empty answer has to be a member that lives as long as the
    // object; nothing writes to it.
    const std::string& RefusedHostKey() const override { return none_; }
    bool RefusedHostKeyChanged() const override { return false; }
    const std::string& Detail() const override { return detail_; }

private:
    std::string detail_;
    std::string none_;
};

// Outcome of the one load: either open is set and failure is empty, or open is null and failure
// says why.
struct UploadModule {
    OpenRemoteFolderConnection open = nullptr;
    std::string failure;
};

// Loaded once, for the rest of the process. The file is looked for on the program's own library
// path (the folder its build or its installation put it in), never in the current folder.
const UploadModule& LoadUploadModule()
{
    // A function's static is set up once even when several threads make their first RemoteFolder
    // together; the others wait for it. A failed load is kept as well, so it is not tried again in
    // this process.
    static const UploadModule module = [] {
        UploadModule loaded;
        // RTLD_NOW resolves the module's functions here, so that an unresolved one fails the load
        // instead of a later call. The handle is never closed, because the entry and the code of
        // the connections it makes must stay mapped.
        void* handle = dlopen(kRemoteModuleFile, RTLD_NOW | RTLD_LOCAL);
        if (handle)
            loaded.open = reinterpret_cast<OpenRemoteFolderConnection>(dlsym(handle, kRemoteModuleEntry));
        // Reached both when the file did not load and when it lacks the entry. dlerror tells of
        // the latest failure only, so it is asked before any other dl call.
        if (!loaded.open) {
            const char* why = dlerror();
            loaded.failure = std::string("the upload module could not be loaded: ") + (why ? why : kRemoteModuleFile);
        }
        return loaded;
    }();
    return module;
}

}  // namespace

RemoteFolder::RemoteFolder(const RemoteEndpoint& endpoint, const RemoteLogin& login, std::stop_token stop)
{
    const UploadModule& module = LoadUploadModule();
    if (module.open)
        connection_.reset(module.open(endpoint, login, std::move(stop)));
    // Also covers an entry that returned null. From here on connection_ is never null, which is
    // why the methods below use it unchecked.
    if (!connection_)
        connection_ = std::make_unique<MissingModule>(module.failure);
}

// Deletes through the virtual destructor, which for a module's connection runs code inside the
// module.
RemoteFolder::~RemoteFolder() = default;

RemoteError RemoteFolder::Connect() { return connection_->Connect(); }

RemoteError RemoteFolder::Fetch(const std::string& name, std::int64_t maxBytes, std::string* content)
{
    return connection_->Fetch(name, maxBytes, content);
}

RemoteError RemoteFolder::Store(const std::string& temporaryName, const std::string& finalName,
                                std::span<const std::uint8_t> bytes, bool replacing,
                                const std::function<void(std::int64_t)>& sent)
{
    return connection_->Store(temporaryName, finalName, bytes, replacing, sent);
}

// size may be null here and is passed on as it is, so each connection has to check it.
RemoteError RemoteFolder::Probe(const std::string& name, std::int64_t* size) { return connection_->Probe(name, size); }

RemoteError RemoteFolder::Remove(const std::string& name) { return connection_->Remove(name); }

RemoteError RemoteFolder::List(const std::string& folder, std::vector<std::string>* names)
{
    return connection_->List(folder, names);
}

RemoteError RemoteFolder::ListSizes(const std::string& folder, std::map<std::string, std::int64_t>* sizes, bool* whole)
{
    return connection_->ListSizes(folder, sizes, whole);
}

RemoteError RemoteFolder::MakeFolder(const std::string& folder) { return connection_->MakeFolder(folder); }

// The reference leads into the connection, so it must not be used after this RemoteFolder is gone.
const std::string& RemoteFolder::RefusedHostKey() const { return connection_->RefusedHostKey(); }

bool RemoteFolder::RefusedHostKeyChanged() const { return connection_->RefusedHostKeyChanged(); }

const std::string& RemoteFolder::Detail() const { return connection_->Detail(); }

}  // namespace platform
