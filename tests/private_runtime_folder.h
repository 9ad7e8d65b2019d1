// A runtime folder of the test process's own ($XDG_RUNTIME_DIR), removed with everything in it when
// the process is done, so that the instance locks and the toolkit's files of the programs its tests
// start neither meet another process's nor stay behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder() : path_((std::filesystem::temp_directory_path() / "bildkranz-runtime-XXXXXX").string())
    {
        if (mkdtemp(path_.data()) == nullptr)
            std::abort();
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~PrivateRuntimeFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

private:
    std::string path_;
};

}  // namespace test_support
