// One picture's job in a gallery run: reused from the earlier run where it still may be, else
// made (see picture_making.h) and written under temporary names; the original to download.
#include "gallery/engine_run.h"

namespace gallery::engine_run {

const RecordedPicture* Run::ReusablePicture(const PictureJob& job) const
{
    const auto [first, last] = earlierBySource_.equal_range(job.made.sourceKey);
    for (auto at = first; at != last; ++at) {
        const RecordedPicture& earlier = *at->second;
        const auto there = [&](const char* folder, const std::string& file, bool optional) {
            return (optional && file.empty()) || owned_.contains(InFolder(folder, file));
        };
        if (earlier.name == job.name && earlier.settings == settings_ &&
            there(kPictureFolder, earlier.pictureFile, false) &&
            there(kThumbnailFolder, earlier.thumbnailFile, false) &&
            there(kPictureFolder, earlier.picture2xFile, true) &&
            there(kThumbnailFolder, earlier.thumbnail2xFile, true) &&
            there(kPictureFolder, earlier.originalFile, !OriginalCopies()))
            return &earlier;
    }
    return nullptr;
}

// The job takes the earlier gallery's picture, its files and their proofs as they are.
void Run::Reuse(PictureJob& job, const RecordedPicture& earlier) const
{
    job.made = earlier;
    job.pictureProof = owned_.at(InFolder(kPictureFolder, earlier.pictureFile)).proof;
    job.thumbnailProof = owned_.at(InFolder(kThumbnailFolder, earlier.thumbnailFile)).proof;
    if (!earlier.picture2xFile.empty())
        job.picture2xProof = owned_.at(InFolder(kPictureFolder, earlier.picture2xFile)).proof;
    if (!earlier.thumbnail2xFile.empty())
        job.thumbnail2xProof = owned_.at(InFolder(kThumbnailFolder, earlier.thumbnail2xFile)).proof;
    if (OriginalCopies()) {
        job.originalLink = earlier.originalFile;
        job.originalProof = owned_.at(InFolder(kPictureFolder, earlier.originalFile)).proof;
    } else if (description_.originalLink && description_.originalSize) {
        job.originalLink = earlier.pictureFile;
    }
    job.leftOut.reset();
    job.reused = true;
    job.inGallery = true;
}

void Run::ProcessPicture(PictureJob& job)
{
    const platform::PathStamp stamp = platform::StampOfFile(job.source);
    // The picture's work goes on once its estimated peak fits the memory budget beside the others'.
    // The file is let in by its size first; when its header then asks for more than is free, the
    // picture waits without its bytes and reads them again once its turn comes. A picture that
    // failed beside others, which may have been for memory, is made once more alone; failing alone
    // when even its estimate was beyond the budget, it is too large for the memory.
    std::optional<MemoryGate::Ticket> ticket;
    std::optional<platform::FileContent> content;
    // (A file beyond the size the engine reads is refused unread, so it needs nothing.)
    std::int64_t peak = stamp.size > platform::kMaxPictureFileBytes ? 0 : std::max<std::int64_t>(stamp.size, 0);
    bool alone = false;
    for (int attempt = 0; !job.inGallery; ++attempt) {
        ticket.reset();
        ticket = gate_->Admit(peak, alone, stop_.get_token());
        if (!ticket)
            return;
        FileError readError = FileError::None;
        content = platform::ReadFileWhole(job.source, platform::kMaxPictureFileBytes, &readError);
        if (!content) {
            const bool tooLarge = readError == FileError::TooLarge;
            if (tooLarge && stamp.size <= platform::kMaxPictureFileBytes && !ticket->alone()) {
                alone = true;  // the file's own bytes did not fit beside the others'
                continue;
            }
            job.leftOut = !tooLarge                                     ? LeftOutReason::Unreadable
                          : stamp.size > platform::kMaxPictureFileBytes ? LeftOutReason::TooLarge
                                                                        : LeftOutReason::TooLargeForMemory;
            return;
        }
        job.made.name = job.name;
        job.made.sourceKey = SourceKey(key_, content->Bytes());
        job.made.settings = settings_;
        if ((description_.photoDate || description_.photoDescription) &&
            platform::FormatOfPicture(content->Bytes()) == platform::PictureFormat::Jpeg) {
            platform::PhotoDetails details = platform::ReadPhotoDetails(content->Bytes());
            if (description_.photoDate)
                job.taken = std::move(details.taken);
            if (description_.photoDescription)
                job.about = std::move(details.description);
        }
        if (const RecordedPicture* earlier = ReusablePicture(job)) {
            Reuse(job, *earlier);
            return;
        }
        peak = PeakOf(content->Bytes());
        if (!gate_->TryGrow(*ticket, peak)) {
            content.reset();
            alone = alone || attempt >= 2;
            continue;
        }
        job.leftOut.reset();
        MakePicture(job, content->Bytes());
        const bool mayBeMemory = job.leftOut == LeftOutReason::Damaged || job.leftOut == LeftOutReason::TooLarge;
        if (!mayBeMemory || stop_.stop_requested() || job.tooLargeForCopy)
            return;
        if (ticket->alone()) {
            if (peak > gate_->budget())
                job.leftOut = LeftOutReason::TooLargeForMemory;
            return;
        }
        content.reset();
        alone = true;
    }
}

// What the picture's work needs at its peak, from its header and the sizes it is to be made at.
std::int64_t Run::PeakOf(std::span<const std::uint8_t> bytes) const
{
    const platform::PictureHeader header = platform::ReadPictureHeader(bytes);
    PeakInputs in;
    in.fileBytes = static_cast<std::int64_t>(bytes.size());
    if (header.width <= 0 || header.height <= 0)
        return EstimatePicturePeak(in);
    in.width = header.width;
    in.height = header.height;
    in.jpeg = header.format == platform::PictureFormat::Jpeg;
    in.png = header.format == platform::PictureFormat::Png;
    in.progressive = header.progressive;
    in.coefficientBytes = header.coefficientBytes;
    const int orientation = in.jpeg ? platform::ReadExifOrientation(bytes) : 1;
    // A copy is re-encoded instead for CMYK, and for a turn or mirror that would split blocks.
    const bool splitsBlocks = orientation != 1 && header.mcuWidth > 0 &&
                              (header.width % header.mcuWidth != 0 || header.height % header.mcuHeight != 0);
    in.losslessCopy = description_.originalSize && in.jpeg && header.components != 4 && !splitsBlocks;
    const BoxSize seen = Turned({header.width, header.height}, orientation);
    const BoxSize picture = description_.originalSize ? seen : FitInside(seen, description_.pictureSize);
    const BoxSize thumbnail = FitInside(picture, description_.thumbnailSize);
    const BoxSize stored = Turned(in.losslessCopy ? thumbnail : picture, orientation);
    in.decodeWidth = in.storedWidth = stored.width;
    in.decodeHeight = in.storedHeight = stored.height;
    return EstimatePicturePeak(in);
}

void Run::MakePicture(PictureJob& job, std::span<const std::uint8_t> bytes)
{
    PictureFiles files = MakePictureFiles(bytes, description_, stop_.get_token());
    job.leftOut = files.leftOut;
    job.tooLargeForCopy = files.tooLargeForCopy;
    if (files.stopped || files.leftOut || stop_.stop_requested())
        return;
    job.made.picture = files.pictureSize;
    job.made.thumbnail = files.thumbnailSize;

    // Each file under a temporary name in its folder, flushed while the run goes on, and named
    // after its page and its content.
    const auto put = [&](const std::vector<std::uint8_t>& file, const char* folder, std::string& temporary,
                         std::string& name, RecordedFile& proof) {
        if (file.empty())
            return true;
        platform::TemporaryFile written = platform::WriteTemporaryFile(PathOf(folder), file);
        if (written.error != FileError::None) {
            Fail(StopFor(written.error), PathOf(folder));
            return false;
        }
        temporary = std::move(written.path);
        flusher_->Add(temporary);
        const std::string digest = ContentDigest(file);
        name = DigestNamed(job.name, digest);
        proof = {InFolder(folder, name), static_cast<std::int64_t>(file.size()), digest};
        return true;
    };
    if (!put(files.picture, kPictureFolder, job.pictureTemporary, job.made.pictureFile, job.pictureProof) ||
        !put(files.thumbnail, kThumbnailFolder, job.thumbnailTemporary, job.made.thumbnailFile, job.thumbnailProof) ||
        !put(files.picture2x, kPictureFolder, job.picture2xTemporary, job.made.picture2xFile, job.picture2xProof) ||
        !put(files.thumbnail2x, kThumbnailFolder, job.thumbnail2xTemporary, job.made.thumbnail2xFile,
             job.thumbnail2xProof))
        return;
    if (OriginalCopies() && !MakeOriginal(job, bytes))
        return;
    if (description_.originalLink && description_.originalSize)
        job.originalLink = job.made.pictureFile;
    job.inGallery = true;
}

// The copy of the original picture to download, under a name of its own in pictures/; false when
// the job ends here (left out, stopped or failed).
bool Run::MakeOriginal(PictureJob& job, std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> file = MakeOriginalFile(bytes, stop_.get_token(), job.leftOut);
    if (file.empty() || stop_.stop_requested())
        return false;
    platform::TemporaryFile written = platform::WriteTemporaryFile(PathOf(kPictureFolder), file);
    if (written.error != FileError::None) {
        Fail(StopFor(written.error), PathOf(kPictureFolder));
        return false;
    }
    job.originalTemporary = std::move(written.path);
    flusher_->Add(job.originalTemporary);
    const std::string digest = ContentDigest(file);
    job.originalLink = job.made.originalFile = DigestNamed(job.name + "-original", digest);
    job.originalProof = {InFolder(kPictureFolder, job.originalLink), static_cast<std::int64_t>(file.size()), digest};
    return true;
}

// The folders this run made, once emptied of its temporary files; a folder that holds anything
// else stays.

}  // namespace gallery::engine_run
