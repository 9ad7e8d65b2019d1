// One application object for every test; widgets run on the offscreen platform unless a test run
// asks for another, in a runtime folder of the test process's own.
#include "private_runtime_folder.h"
#include "toolkit/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const test_support::PrivateRuntimeFolder runtime;
    ::testing::InitGoogleTest(&argc, argv);
    const platform::Application application("bildkranz_tests");
    return RUN_ALL_TESTS();
}
