// One application object for every test; widgets run on the offscreen platform unless a test run
// asks for another.
#include "platform/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::Application application("bildkranz_tests");
    return RUN_ALL_TESTS();
}
