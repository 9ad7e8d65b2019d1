// Keeps the gallery's picture work within a memory budget. Before a worker makes a picture it asks
// the gate for the picture's estimated peak; the gate lets it go on once that fits beside what the
// others were let have, so that big pictures are made one at a time or a few at once while small
// ones go on in parallel. A request larger than the whole budget is not refused: it waits until
// nothing else runs and then runs alone, and so does a picture that failed beside others and is
// tried once more (a picture is never left out for memory that one worker could make).
//
// Thread-safe; a ticket is released by its destructor, on the thread that holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace gallery {

// The budget for the picture work of a run with threadCount threads, from the memory the system
// says is available and what is left of the address-space limit, each thread's own mappings (stack,
// allocator arena) taken off the latter. Zero or less when nothing is left.
struct MemoryBudget {
    std::int64_t bytes = 0;
    int threads = 0;  // the threads that fit (at least 1, at most the count asked for)
};
MemoryBudget ComputeMemoryBudget(int threadCount, int otherThreads);

// What one picture's work needs at its peak, estimated from the file's header before it is decoded.
struct PeakInputs {
    std::int64_t fileBytes = 0;
    int width = 0;  // the picture as stored; 0 when the header could not be read
    int height = 0;
    bool jpeg = false;
    bool progressive = false;
    bool png = false;
    std::int64_t coefficientBytes = 0;  // a JPEG's coefficients, all of them
    int decodeWidth = 0;                // what the decode must give at least (as stored)
    int decodeHeight = 0;
    int storedWidth = 0;  // the shrunk picture the work goes on with (as stored)
    int storedHeight = 0;
    bool losslessCopy = false;  // the JPEG's coefficients are copied into the gallery's picture
};
std::int64_t EstimatePicturePeak(const PeakInputs& inputs);

class MemoryGate {
public:
    explicit MemoryGate(std::int64_t budget) : budget_(budget) {}
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept { *this = std::move(other); }
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket() { Release(); }
        void Release();
        bool alone() const { return alone_; }
        std::int64_t bytes() const { return bytes_; }

    private:
        friend class MemoryGate;
        MemoryGate* gate_ = nullptr;
        std::int64_t bytes_ = 0;
        bool alone_ = false;
    };

    // Waits until bytes fit (or, beyond the budget or when alone is asked for, until nothing else
    // holds a ticket); nothing when a stop was asked for meanwhile.
    std::optional<Ticket> Admit(std::int64_t bytes, bool alone, std::stop_token stop);
    // Makes the ticket hold bytes (more than it holds) when that fits at once, without waiting.
    bool TryGrow(Ticket& ticket, std::int64_t bytes);

    std::int64_t budget() const { return budget_; }
    std::int64_t PeakAdmitted() const;

private:
    void Return(std::int64_t bytes, bool alone);

    const std::int64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::int64_t admitted_ = 0;
    std::int64_t peakAdmitted_ = 0;
    int holders_ = 0;
    int waitingAlone_ = 0;
    bool aloneRunning_ = false;
};

}  // namespace gallery
