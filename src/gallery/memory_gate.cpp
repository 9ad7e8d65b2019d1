#include "gallery/memory_gate.h"

#include "system/memory_figures.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace gallery {
namespace {

constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;
// What the system lets go unused: the allocator's rounding and spare pages, and what the rest of the
// process allocates while the pictures are made.
constexpr std::int64_t kSpareEighths = 1;
// Each thread's allocator arena, reserved whole when the thread first allocates.
constexpr std::int64_t kArenaBytes = 64 * kMebibyte;
// libjpeg's tables and row buffers, the encoders' own buffers, the thumbnail: what any picture's
// work takes beside its file and its pixels.
constexpr std::int64_t kWorkBytes = 16 * kMebibyte;
constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t PixelBytes(std::int64_t width, std::int64_t height) { return width * height * 4; }

std::int64_t CeilDivide(std::int64_t value, std::int64_t by) { return (value + by - 1) / by; }

}  // namespace

MemoryBudget ComputeMemoryBudget(int threadCount, int otherThreads)
{
    const platform::MemoryFigures figures = platform::ReadMemoryFigures();
    MemoryBudget budget{kUnlimited, std::max(threadCount, 1)};
    if (figures.availableBytes)
        budget.bytes = *figures.availableBytes;
    if (figures.addressSpaceLimit) {
        const std::int64_t perThread = figures.threadStackBytes + kArenaBytes;
        const std::int64_t headroom = *figures.addressSpaceLimit - figures.addressSpaceInUse;
        // The threads' own mappings take at most half of what is left; more threads than that could
        // only wait for each other.
        const std::int64_t fitting = headroom / 2 / perThread - otherThreads;
        budget.threads = static_cast<int>(std::clamp<std::int64_t>(fitting, 1, budget.threads));
        budget.bytes = std::min(budget.bytes, headroom - (budget.threads + otherThreads) * perThread);
    }
    if (budget.bytes < kUnlimited)
        budget.bytes -= budget.bytes / 8 * kSpareEighths;
    return budget;
}

std::int64_t EstimatePicturePeak(const PeakInputs& in)
{
    if (in.width <= 0 || in.height <= 0) {
        // A header this check cannot read: the decoder either fails at once or decodes a picture
        // that the file's size bounds only loosely.
        return in.fileBytes * 17 + kWorkBytes;
    }
    std::int64_t decoded = PixelBytes(in.width, in.height);
    if (in.jpeg) {
        // libjpeg's scales M/8: the smallest whose output is at least the size the decode asks for.
        for (int scale = 1; scale <= 8; ++scale) {
            const std::int64_t width = CeilDivide(std::int64_t{in.width} * scale, 8);
            const std::int64_t height = CeilDivide(std::int64_t{in.height} * scale, 8);
            if (scale == 8 || (width >= in.decodeWidth && height >= in.decodeHeight)) {
                decoded = PixelBytes(width, height);
                break;
            }
        }
        if (in.progressive)
            decoded += in.coefficientBytes;  // a progressive decode keeps every coefficient
    } else if (in.png) {
        decoded *= 2;  // a transparent picture is laid on an opaque copy
    }
    const std::int64_t stored = PixelBytes(in.storedWidth, in.storedHeight);
    // The decoded picture beside its shrunk and its turned copy.
    const std::int64_t decodeStage = decoded + 2 * stored;
    // The coefficients beside the new file, which grows by doubling, and its copy.
    const std::int64_t copyStage = in.losslessCopy ? stored + in.coefficientBytes + 3 * in.fileBytes : 0;
    return in.fileBytes + kWorkBytes + std::max(decodeStage, copyStage);
}

MemoryGate::Ticket& MemoryGate::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        Release();
        gate_ = std::exchange(other.gate_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        alone_ = std::exchange(other.alone_, false);
    }
    return *this;
}

void MemoryGate::Ticket::Release()
{
    if (gate_)
        gate_->Return(bytes_, alone_);
    gate_ = nullptr;
    bytes_ = 0;
    alone_ = false;
}

std::optional<MemoryGate::Ticket> MemoryGate::Admit(std::int64_t bytes, bool alone, std::stop_token stop)
{
    bytes = std::max<std::int64_t>(bytes, 0);
    alone = alone || bytes > budget_;
    std::unique_lock lock(mutex_);
    if (alone) {
        // Waiting alone keeps new tickets back, so that the picture's turn comes.
        ++waitingAlone_;
        const bool admitted = changed_.wait(lock, stop, [this] { return holders_ == 0; });
        --waitingAlone_;
        if (!admitted) {
            changed_.notify_all();
            return std::nullopt;
        }
        aloneRunning_ = true;
    } else if (!changed_.wait(lock, stop, [&] {
                   return !aloneRunning_ && waitingAlone_ == 0 && (holders_ == 0 || admitted_ + bytes <= budget_);
               })) {
        return std::nullopt;
    }
    ++holders_;
    admitted_ += bytes;
    peakAdmitted_ = std::max(peakAdmitted_, admitted_);
    Ticket ticket;
    ticket.gate_ = this;
    ticket.bytes_ = bytes;
    ticket.alone_ = alone;
    return ticket;
}

bool MemoryGate::TryGrow(Ticket& ticket, std::int64_t bytes)
{
    const std::lock_guard lock(mutex_);
    const std::int64_t more = bytes - ticket.bytes_;
    if (more <= 0)
        return true;
    if (!ticket.alone_ && admitted_ + more > budget_)
        return false;
    admitted_ += more;
    peakAdmitted_ = std::max(peakAdmitted_, admitted_);
    ticket.bytes_ = bytes;
    return true;
}

std::int64_t MemoryGate::PeakAdmitted() const
{
    const std::lock_guard lock(mutex_);
    return peakAdmitted_;
}

void MemoryGate::Return(std::int64_t bytes, bool alone)
{
    {
        const std::lock_guard lock(mutex_);
        admitted_ -= bytes;
        --holders_;
        if (alone)
            aloneRunning_ = false;
    }
    changed_.notify_all();
}

}  // namespace gallery
