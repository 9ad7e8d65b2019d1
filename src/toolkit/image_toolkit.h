// ImageToolkit: numbered image slots, decoding, fonts and drawing on an image.
//
// A slot holds a picture (RGB32; one cut out by CutOutDisc has transparency) or nothing. One slot is current: the last
// one created, loaded, decoded, resized or whose handle was asked for; Width and Height answer for it (0 when it is
// empty). The first bytes pick the decoder: "BM" a bitmap, FF D8 JPEG, and, from a file only,
// 00 00 01 00 an icon; DecodeFromMemory, which always takes the data's length, decodes bitmaps and
// JPEG only. Anything else (PNG among it, and icon data from memory) fails and leaves the slot
// empty. LoadFromFile reads only a regular file of at most 2 GiB, as it decodes, never whole first.
// Handles stay valid until their slot is replaced or emptied.
//
// Drawing works on the current slot between StartDrawing and StopDrawing: text colour black, text
// background opaque white at the start. Colours are r + 256 g + 65536 b; only the low three bytes
// count. Main thread only, but for DecodeFile, which any thread may call, and for a toolkit that
// draws aside: the GUI thread may create one, load its fonts and hand it to one other thread, which
// alone uses it from then on, releases its fonts and ends; the GUI thread then takes its pictures.
#pragma once

#include "codecs/picture_file.h"
#include "toolkit/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

namespace platform {

// PictureSize and SizeRule: codecs/picture_file.h, which decodes the pictures of DecodeFile.

// A decoded picture that belongs to no slot: made on any thread, then adopted into a slot on the GUI
// thread. Empty when the decode failed.
class DetachedPicture {
public:
    DetachedPicture();
    ~DetachedPicture();
    DetachedPicture(DetachedPicture&&) noexcept;
    DetachedPicture& operator=(DetachedPicture&&) noexcept;

    bool IsEmpty() const;
    PictureSize Size() const;  // as stored; 0 x 0 when empty
    // The picture's own size; 0 x 0 when it could not be decoded (a size rule may still have left
    // the picture empty).
    PictureSize FullSize() const;

private:
    friend class ImageToolkit;
    std::unique_ptr<NativeImage> picture_;
    PictureSize fullSize_;
};

inline constexpr int kBoldFont = 256;
inline constexpr int kTransparentText = 1;

class ImageToolkit {
public:
    ImageToolkit();
    ~ImageToolkit();
    ImageToolkit(const ImageToolkit&) = delete;
    ImageToolkit& operator=(const ImageToolkit&) = delete;

    ImageHandle DecodeFromMemory(ImageId slot, std::span<const std::uint8_t> data);
    // Empties the slot first. With a size rule, the picture is stored at the size the rule gives
    // for its full size, as DecodePicture (codecs/picture_file.h) makes it: shrunk by
    // area-averaging, a JPEG decoded at the smallest reduced scale that keeps at least twice that
    // size, a progressive one from only the scans that scale is made from. fullSize, when given,
    // receives the picture's own size (0 x 0 on failure).
    ImageHandle LoadFromFile(ImageId slot, const std::string& path, const SizeRule& sizeRule = {},
                             PictureSize* fullSize = nullptr);
    // Any thread: decodes a picture file as LoadFromFile does, into no slot; it touches no slot, font
    // or widget. A stop request ends the decode at its next read of the file, with an empty result.
    static DetachedPicture DecodeFile(const std::string& path, const SizeRule& sizeRule = {},
                                      std::stop_token stop = {});
    // The slot is emptied and then holds the picture (stays empty for an empty one) and becomes
    // the current slot.
    ImageHandle Adopt(ImageId slot, DetachedPicture picture);
    ImageHandle Create(ImageId slot, int width, int height);
    void Resize(ImageId slot, int width, int height);
    // Keeps of the slot's picture only the disc inscribed in it, with soft edges, and makes the rest
    // transparent, so that the disc stands on whatever it is drawn over. The picture's corners show
    // the background that the disc was drawn on; its part is taken out of the disc's edge. The slot
    // becomes current.
    void CutOutDisc(ImageId slot);
    ImageHandle Handle(ImageId slot);
    int Width() const;
    int Height() const;

    FontHandle LoadFont(FontId id, const std::string& face, int points, int flags);
    FontHandle Font(FontId id) const;
    // Forgets every font, the drawing font among them; their handles become invalid. A toolkit that
    // drew aside calls it on its thread before that thread ends, so that the font caches of that
    // thread go with the thread.
    void ReleaseFonts();

    // Moves every picture of `other` into the slot of the same number here, replacing what that slot
    // held; other's current slot becomes the current slot here. `other` is left without pictures.
    void TakePictures(ImageToolkit& other);

    bool StartDrawing();
    void DrawingFont(FontHandle font);
    void FrontColour(ColourValue colour);
    void BackColour(ColourValue colour);
    void DrawingMode(int mode);  // kTransparentText: no background behind text; 0: opaque
    void TextPosition(int x, int y);
    // Moves the text position to the text's end. Of a long text only the part that can show in the
    // image is converted, measured and drawn.
    void DrawText(const std::string& text);
    int TextWidth(const std::string& text) const;
    void Box(int x, int y, int width, int height, ColourValue colour);
    void StopDrawing();

    // The pixel of the current slot at (x, y) as a colour value, -1 outside or when empty.
    ColourValue PixelAt(int x, int y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
