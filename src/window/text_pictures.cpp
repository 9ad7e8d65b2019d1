#include "window/text_pictures.h"

#include "system/threads.h"
#include "toolkit/application.h"
#include "window/credits.h"
#include "window/label_images.h"

#include <memory>

namespace window {

void StartDrawingTextPictures(app::Program& program)
{
    TakeTextPictures(program);
    auto images = std::make_unique<platform::ImageToolkit>();
    // The fonts are made here, where the screen's resolution may be read; from now on only the
    // drawing thread touches the toolkit, until it has ended.
    LoadFonts(*images);
    platform::ImageToolkit& aside = *images;
    program.state.textPictures = std::move(images);
    program.state.textPicturesThread = platform::StartThread(
        [&aside, texts = LabelTextsOf(program.state)](std::stop_token, int) {
            DrawCreditsImage(aside, texts.skin);
            DrawLabelImages(aside, texts);
            aside.ReleaseFonts();
        },
        0);
}

void TakeTextPictures(app::Program& program)
{
    app::AppState& state = program.state;
    if (state.textPicturesThread.joinable())
        state.textPicturesThread.join();
    if (!state.textPictures)
        return;
    program.images.TakePictures(*state.textPictures);
    state.textPictures.reset();
    platform::Application::ReturnFreedMemory();
}

}  // namespace window
