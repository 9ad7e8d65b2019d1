/*
 * Hands the selected row's path and the size rule to the preview worker, and later puts the newest
 * decoded picture into the pane. The second step reads the selection again, for the picture's name
 * only.
 */
#include "interaction/preview.h"

#include "app/numbers.h"
#include "interaction/picture_list.h"
#include "toolkit/gadget_toolkit.h"
#include "toolkit/picture_worker.h"

#include <optional>
#include <utility>

namespace interaction {

namespace gadget = app::gadget;

void ShowPreview(app::Program& program)
{
    const int row = program.gadgets.GetState(gadget::kPictureList);
    if (row == -1)
        return;
    program.previewWorker->Request(PathOfRow(program, row), PreviewSize);
}

bool ShowDecodedPreview(app::Program& program)
{
    std::optional<platform::DetachedPicture> decoded = program.previewWorker->TakeResult();
    if (!decoded)
        return false;
    const platform::ImageHandle picture = program.images.Adopt(app::image::kPreview, std::move(*decoded));
    // A failed load shows nothing: width and height count as 0.
    const platform::PictureSize shown =
        picture ? platform::PictureSize{program.images.Width(), program.images.Height()} : platform::PictureSize{};
    // The result is already taken and the old image replaced, so the answer is true even when the
    // pane cannot be opened.
    if (!program.gadgets.OpenContainer(gadget::kPreviewPane))
        return true;
    // Half the size off the centre gives the top left corner: 200 by 150 pixels start at 125 - 100
    // = 25 and 100 - 75 = 25.
    const platform::GadgetRect place{kPreviewCentreX - shown.width / 2, kPreviewCentreY - shown.height / 2, 0, 0};
    program.gadgets.CreateImage(gadget::kPreviewPicture, place, picture);
    program.gadgets.EndContainer();
    // Assistive technology names the picture by its file's name, as the selected row shows it.
    const std::string row =
        program.gadgets.GetCell(gadget::kPictureList, program.gadgets.GetState(gadget::kPictureList), 0);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    program.gadgets.SetAccessibleName(gadget::kPreviewPicture, row.substr(row.find_last_of('/') + 1));
    return true;
}

}  // namespace interaction
