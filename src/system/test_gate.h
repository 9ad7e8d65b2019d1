// Gates for tests: places in long work where a test can hold the work, so that it meets the program
// in the middle of a gallery run or a preview decode however fast or slow the machine is. Every gate
// is open unless a test closes it, and an open gate costs one atomic load.
//
// A test in the same process closes a gate with a TestGateHold. A test of the built program names a
// folder in the environment variable BILDKRANZ_TEST_GATES: while that folder holds a file named after
// a gate ("gallery-picture", "preview-decode"), the gate is closed, and the first work that arrives
// at it makes the file "<name>.reached" there, so the test can wait for that state. Without the
// variable the program never looks at any such folder.
//
// Work that waits at a closed gate goes on at once when its stop token is asked to stop. PassTestGate
// may be called from any thread.
#pragma once

#include <chrono>
#include <stop_token>

namespace platform {

enum class TestGate {
    GalleryPicture,  // after each picture of a gallery run is written to its temporary files
    PreviewDecode,   // before the picture worker decodes a picture for the preview
};

// Waits while the gate is closed. False when the stop was asked before the gate opened.
bool PassTestGate(TestGate gate, const std::stop_token& stop);

// Closes the gate while it lives; its end opens the gate and lets every waiting thread go on.
class TestGateHold {
public:
    explicit TestGateHold(TestGate gate);
    ~TestGateHold();
    TestGateHold(const TestGateHold&) = delete;
    TestGateHold& operator=(const TestGateHold&) = delete;

    // Waits until this many arrivals at the gate were counted while it was held. The limit only
    // keeps a broken test from hanging: false when it passed first.
    bool WaitForArrivals(int count, std::chrono::seconds limit = std::chrono::seconds(120));

private:
    TestGate gate_;
};

}  // namespace platform
