/*
 * Lets a test stop working threads at named points, through a hold in the same process or through
 * files in a folder. PassTestGate first asks whether either means is in use, then looks at the
 * gate's state under its mutex: a hold is waited for by notification, a file by polling.
 * TestGateHold sets that state and counts itself in holds, which is what sends threads past the
 * quick exit.
 */
#include "system/test_gate.h"

#include "system/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {
namespace {

// Indexed by the value of TestGate, so the order has to match the enumeration.
constexpr std::array<const char*, 2> kGateNames = {"gallery-picture", "preview-decode"};

struct GateState {
    std::mutex mutex;
    // Serves both the work waiting for the gate and the test waiting for arrivals, hence
    // notify_all throughout. The _any kind is needed for waits that take a stop token.
    std::condition_variable_any opened;
    // A flag and not a count, so a gate takes one TestGateHold at a time.
    bool held = false;  // by a TestGateHold
    int arrivals = 0;   // while held
    bool reachedMarked = false;
};

std::array<GateState, kGateNames.size()> gates;
std::atomic<int> holds = 0;

GateState& StateOf(TestGate gate) { return gates[static_cast<std::size_t>(gate)]; }

// The folder named by the environment, read once; empty when there is none.
const std::string& GateFolder()
{
    static const std::string folder = [] {
        const char* value = std::getenv("BILDKRANZ_TEST_GATES");
        return std::string(value != nullptr ? value : "");
    }();
    return folder;
}

std::string GateFile(TestGate gate) { return GateFolder() + "/" + kGateNames[static_cast<std::size_t>(gate)]; }

bool ClosedByFolder(TestGate gate) { return !GateFolder().empty() && ::access(GateFile(gate).c_str(), F_OK) == 0; }

void MarkReached(TestGate gate)
{
    const FileDescriptor marker(
        ::open((GateFile(gate) + ".reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

}  // namespace

bool PassTestGate(TestGate gate, const std::stop_token& stop)
{
    if (holds.load(std::memory_order_acquire) == 0 && GateFolder().empty())
        return !stop.stop_requested();
    GateState& state = StateOf(gate);
    std::unique_lock lock(state.mutex);
    if (state.held) {
        ++state.arrivals;
        state.opened.notify_all();
        state.opened.wait(lock, stop, [&state] { return !state.held; });
        return !stop.stop_requested();
    }
    if (!ClosedByFolder(gate))
        return !stop.stop_requested();
    // The marker is made once per gate in the life of the process, even if the gate is closed
    // again later.
    if (!std::exchange(state.reachedMarked, true))
        MarkReached(gate);
    // The folder cannot wake anyone, so a closed gate there is looked at again every few milliseconds.
    while (!stop.stop_requested() && ClosedByFolder(gate))
        state.opened.wait_for(lock, stop, std::chrono::milliseconds(5), [] { return false; });
    return !stop.stop_requested();
}

TestGateHold::TestGateHold(TestGate gate) : gate_(gate)
{
    GateState& state = StateOf(gate_);
    const std::lock_guard lock(state.mutex);
    state.held = true;
    state.arrivals = 0;
    holds.fetch_add(1, std::memory_order_release);
}

TestGateHold::~TestGateHold()
{
    GateState& state = StateOf(gate_);
    {
        const std::lock_guard lock(state.mutex);
        state.held = false;
        holds.fetch_sub(1, std::memory_order_release);
    }
    state.opened.notify_all();
}

bool TestGateHold::WaitForArrivals(int count, std::chrono::seconds limit)
{
    GateState& state = StateOf(gate_);
    std::unique_lock lock(state.mutex);
    return state.opened.wait_for(lock, limit, [&] { return state.arrivals >= count; });
}

}  // namespace platform
