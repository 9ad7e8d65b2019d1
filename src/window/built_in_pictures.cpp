#include "window/built_in_pictures.h"

#include "app/numbers.h"
#include "system/resources.h"

#include <array>
#include <span>

namespace window {
using platform::ImageId;

namespace {

// A slot and the resource that fills it; the name starts with "/" because BuiltInData puts only
// ":" before it.
struct BuiltInPicture {
    ImageId image;
    const char* name;
};

// Decoded in this order into their slots.
constexpr std::array<BuiltInPicture, 12> kBuiltInPictures = {{
    {app::image::kPicturesGerman, "/pictures/12_pictures_german.jpg"},
    {app::image::kFolderGerman, "/pictures/13_folder_german.jpg"},
    {app::image::kFolderEnglish, "/pictures/14_folder_english.jpg"},
    {app::image::kPicturesEnglish, "/pictures/15_pictures_english.jpg"},
    {app::image::kGermanFlag, "/pictures/21_flag_german.jpg"},
    {app::image::kEnglishFlag, "/pictures/22_flag_english.jpg"},
    {app::image::kMarkEmpty, "/pictures/28_mark_empty.jpg"},
    {app::image::kMarkChosen, "/pictures/29_mark_chosen.jpg"},
    {app::image::kPicturesGermanHover, "/pictures/88_pictures_german_hover.jpg"},
    {app::image::kFolderGermanHover, "/pictures/89_folder_german_hover.jpg"},
    {app::image::kFolderEnglishHover, "/pictures/90_folder_english_hover.jpg"},
    {app::image::kPicturesEnglishHover, "/pictures/91_pictures_english_hover.jpg"},
}};

constexpr const char* kWindowIconName = "/pictures/icon.jpg";

void Decode(app::Program& program, ImageId image, const char* name)
{
    const std::string data = platform::BuiltInData(name);
    // The span borrows the bytes from the local string, which lives until this call has returned;
    // an unknown name arrives here as an empty span.
    program.images.DecodeFromMemory(image, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace

void DecodeBuiltInPictures(app::Program& program)
{
    for (const BuiltInPicture& picture : kBuiltInPictures)
        Decode(program, picture.image, picture.name);
    // The marks stand on the face of their buttons, which is the panel's colour on one and the
    // system's button colour on the other: only their discs are kept.
    program.images.CutOutDisc(app::image::kMarkEmpty);
    program.images.CutOutDisc(app::image::kMarkChosen);
    Decode(program, app::image::kWindowIcon, kWindowIconName);
}

}  // namespace window
