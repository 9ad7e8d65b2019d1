// The gallery engine: makes the files of a web gallery from a GalleryDescription. The work runs on
// a pool of worker threads, one per core unless the description says otherwise; MakeGallery itself
// blocks until the gallery is written, the run fails or it is asked to stop, and may be called from
// any thread but the one that must stay responsive.
//
// The progress function is called from the worker threads (one call per picture, never two at once
// from the same worker, but possibly at once from different workers); it must be quick and
// thread-safe: the window passes each call on to its own thread.
//
// Safety: the engine writes only inside the target folder (and its thumbs/ and pictures/), every file
// under a temporary name first, flushed to the disk and renamed into place only after all pictures
// are done; it replaces or removes only files its record lists, and stops before writing anything
// when files of the new gallery's names are there that the record does not list. A stop request or a failure removes
// every temporary file of the run and leaves the earlier gallery, if any, as it was.
#pragma once

#include "gallery/description.h"

#include <functional>
#include <stop_token>

namespace gallery {

using ProgressFunction = std::function<void(const GalleryProgress&)>;

GalleryResult MakeGallery(const GalleryDescription& description, const ProgressFunction& progress = {},
                          std::stop_token stop = {});

}  // namespace gallery
