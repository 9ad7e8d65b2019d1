// What the tests of the interaction layer share: a whole offscreen program (ProgramFixture) plus
// ways to read back what a gadget shows and to feed queued toolkit events through the loop.
//
// ShownImage compares the pixels the widget draws with the opaque pixels of image slots: an image
// button draws its picture centred and clipped 2 pixels inside its edge, an image gadget at its
// top-left.
// Comparing every visible pixel tells apart faces that differ only in a thin frame.
#pragma once

#include "app/numbers.h"
#include "interaction/preview.h"
#include "program_fixture.h"
#include "toolkit/gadget_toolkit.h"
#include "toolkit/qt/native_image.h"

#include <QAbstractButton>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

class InteractionFixture : public ProgramFixture {
protected:
    // The first of the candidate images whose pixels the gadget shows, -1 when it shows none of them.
    int ShownImage(int gadget, std::initializer_list<int> candidates)
    {
        QWidget* widget = Widget(gadget);
        if (!widget)
            return -1;
        const QImage shown = widget->grab().toImage();
        for (int candidate : candidates) {
            if (ShowsImage(gadget, shown, candidate))
                return candidate;
        }
        return -1;
    }

    // The colour value of the pixel (x, y) of the gadget as it is drawn now; -1 outside.
    static platform::ColourValue PixelOf(int gadget, int x, int y)
    {
        QWidget* widget = Widget(gadget);
        if (!widget)
            return -1;
        const QImage shown = widget->grab().toImage();
        if (!shown.valid(x, y))
            return -1;
        const QRgb pixel = shown.pixel(x, y);
        return platform::MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }

    // Hands every event the toolkit has queued to the loop's pass, as the loop would; gives the
    // numbers of the gadgets whose events went by, in their order.
    std::vector<int> DeliverQueuedEvents()
    {
        std::vector<int> delivered;
        for (int code = gadgets.WaitForEvent(0); code != platform::kNoEvent; code = gadgets.WaitForEvent(0)) {
            if (code == platform::kGadgetEvent)
                delivered.push_back(gadgets.LastGadget());
            interaction::HandleEvent(program, code);
        }
        return delivered;
    }

    // A user's click on a button, then the loop's passes for the events it raised.
    void Click(int id)
    {
        auto* button = qobject_cast<QAbstractButton*>(Widget(id));
        ASSERT_NE(button, nullptr);
        button->click();
        DeliverQueuedEvents();
    }

    // Runs the loop's passes until the preview's worker has delivered the picture of the newest
    // preview and the pane shows it; false when the time goes by first.
    bool FinishPreview(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeout.count()) {
            const int code = gadgets.WaitForEvent(10);
            if (code == app::kPreviewReadyEvent) {
                if (interaction::ShowDecodedPreview(program))
                    return true;
            } else if (code != platform::kNoEvent) {
                interaction::HandleEvent(program, code);
            }
        }
        return false;
    }

    // Takes queued events until a gadget event; false when the queue runs dry first.
    bool TakeGadgetEvent()
    {
        for (int code = gadgets.WaitForEvent(0); code != platform::kNoEvent; code = gadgets.WaitForEvent(0)) {
            if (code == platform::kGadgetEvent)
                return true;
        }
        return false;
    }

    // A file of exactly `size` bytes (sparse where the file system allows).
    static void MakeFileOfSize(const std::filesystem::path& path, std::uintmax_t size)
    {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
    }

    static std::string PathText(const std::filesystem::path& path) { return path.string(); }

private:
    bool ShowsImage(int gadget, const QImage& shown, int image)
    {
        if (!images.Handle(image))
            return false;
        const int width = images.Width();
        const int height = images.Height();
        QPoint offset(0, 0);
        QRect visible = shown.rect();
        if (gadgets.KindOf(gadget) == platform::GadgetKind::ImageButton) {
            offset = QPoint((shown.width() - width) / 2, (shown.height() - height) / 2);
            visible = shown.rect().adjusted(2, 2, -2, -2);
        }
        visible &= QRect(offset, QSize(width, height));
        if (visible.isEmpty())
            return false;
        // Where the picture lets the face through, what shows is the face's.
        const QImage& picture = images.Handle(image)->image;
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            for (int x = visible.left(); x <= visible.right(); ++x) {
                const QRgb pixel = shown.pixel(x, y);
                if (qAlpha(picture.pixel(x - offset.x(), y - offset.y())) == 255 &&
                    platform::MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel)) !=
                        images.PixelAt(x - offset.x(), y - offset.y()))
                    return false;
            }
        }
        return true;
    }
};
