// When a picture was taken, for putting pictures in that order.
#pragma once

#include <string>

namespace platform {

// The time a picture was taken, as text that sorts in time order ("YYYY:MM:DD HH:MM:SS"): the EXIF
// DateTimeOriginal of the file where it has one, else the file's modification time in local time;
// empty when the file cannot be read at all. Reads no more than the file's first headers.
std::string PictureDateTaken(const std::string& path);

}  // namespace platform
