#include "toolkit/image_toolkit.h"

#include "codecs/picture_file.h"
#include "codecs/picture_format.h"
#include "codecs/qt/bitmap_decoder.h"
#include "codecs/qt/pixel_image.h"
#include "toolkit/qt/native_image.h"
#include "toolkit/qt/text_codec.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace platform {
namespace {

QColor ToQColor(ColourValue colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

// Texts up to this many bytes are always drawn whole.
constexpr std::size_t kShortTextBytes = 4096;

// True when a part of the text cut from its start is laid out as the same characters of the whole
// text are: left to right, so that nothing after the cut can move what comes before it.
bool LaysOutLikeTheWhole(const QString& part)
{
    bool leftToRight = false;
    for (const QChar character : part) {
        switch (character.direction()) {
        case QChar::DirL:
            leftToRight = true;
            break;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return leftToRight;
}

// The part of a text that can show in `visibleWidth` pixels right of the text position, with a
// margin of several characters past that edge for glyphs that reach beyond their advance and for
// kerning and shaping at the cut. A caption of millions of characters would otherwise be converted,
// measured and laid out whole for the hundred or so of them that can show. Text that the
// bidirectional rules could reorder across the cut is taken whole.
QString VisiblePart(const std::string& text, const QFontMetrics& metrics, int visibleWidth)
{
    if (text.size() <= kShortTextBytes)
        return ToDisplayText(text);
    const int wanted = std::max(visibleWidth, 0) + 4 * std::max(metrics.maxWidth(), metrics.height());
    const bool utf8 = ReadsAsUtf8(text);
    for (std::size_t bytes = kShortTextBytes; bytes < text.size(); bytes *= 2) {
        QString part = ToDisplayTextPrefix(text, bytes, utf8);
        if (!LaysOutLikeTheWhole(part))
            break;
        if (metrics.horizontalAdvance(part) >= wanted)
            return part;
    }
    return ToDisplayText(text);
}

}  // namespace

struct ImageToolkit::Impl {
    std::unordered_map<ImageId, NativeImage> pictures;
    std::unordered_map<FontId, NativeFont> fonts;
    std::optional<ImageId> current;
    QPainter painter;
    QFont drawingFont;
    QColor frontColour = Qt::black;
    QColor backColour = Qt::white;
    bool transparentText = false;
    QPoint textPosition;

    NativeImage* Current()
    {
        if (!current)
            return nullptr;
        auto found = pictures.find(*current);
        return found == pictures.end() ? nullptr : &found->second;
    }
    const NativeImage* Current() const { return const_cast<Impl*>(this)->Current(); }

    ImageHandle Store(ImageId slot, QImage image)
    {
        current = slot;
        if (image.isNull()) {
            pictures.erase(slot);
            return nullptr;
        }
        NativeImage& stored = pictures[slot];
        stored.image = std::move(image);
        return &stored;
    }

    // Decodes a picture from `source` (a file is read as it is decoded): JPEG and uncompressed
    // bitmaps through DecodePicture, icons (where taken) and other bitmaps through Qt's readers.
    // With a rule, the result is at the size the rule gives for the full size.
    static QImage Decode(ByteSource& source, bool icons, const SizeRule& rule, PictureSize* fullSize)
    {
        PictureDecode decoded = DecodePicture(source, rule);
        if (fullSize)
            *fullSize = decoded.fullSize;
        if (decoded.reading == PictureReading::Failed)
            return {};
        QImage image;
        PictureSize full = decoded.fullSize;
        if (decoded.reading == PictureReading::Decoded) {
            image = ImageOfPixels(std::move(decoded.pixels));
        } else {
            image = DecodeWithQt(source, decoded.format, icons, rule, full);
            if (fullSize)
                *fullSize = image.isNull() ? PictureSize{} : full;
        }
        if (image.isNull() || !rule)
            return image;
        const PictureSize wanted = rule(full);
        if (wanted.width <= 0 || wanted.height <= 0)
            return {};
        if (image.size() == QSize(wanted.width, wanted.height))
            return image;
        return image.scaled(wanted.width, wanted.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // What DecodePicture leaves to Qt's readers; full receives the picture's own size.
    static QImage DecodeWithQt(ByteSource& source, PictureFormat format, bool icons, const SizeRule& rule,
                               PictureSize& full)
    {
        SourceDevice device(source);
        QSize size;
        QImage image;
        if (format == PictureFormat::Bitmap) {
            BitmapDecodeOptions options;
            if (rule) {
                options.outputSize = [&rule](QSize fullSize) { return ToQSize(rule(FromQSize(fullSize))); };
                options.memoryLimit = kMaxReducedDecodeBytes;
            }
            image = DecodeBitmap(device, &size, options);
        } else if (format == PictureFormat::Icon && icons) {
            image = DecodeIcon(device, &size);
        }
        full = FromQSize(size);
        return image;
    }

    QFontMetrics Metrics() const { return QFontMetrics(drawingFont); }
};

ImageToolkit::ImageToolkit() : impl_(std::make_unique<Impl>())
{
    // Qt's readers refuse pictures past their own allocation limit (128 MiB unless told otherwise),
    // which would turn away an ordinary 7000 x 6000 bitmap; the program's own limit is the one that holds.
    QImageReader::setAllocationLimit(static_cast<int>(kMaxBitmapBytes >> 20));
}

ImageToolkit::~ImageToolkit()
{
    if (impl_->painter.isActive())
        impl_->painter.end();
}

ImageHandle ImageToolkit::DecodeFromMemory(ImageId slot, std::span<const std::uint8_t> data)
{
    impl_->pictures.erase(slot);
    MemorySource source(data);
    // From memory only bitmaps and JPEG.
    return impl_->Store(slot, impl_->Decode(source, false, {}, nullptr));
}

ImageHandle ImageToolkit::LoadFromFile(ImageId slot, const std::string& path, const SizeRule& sizeRule,
                                       PictureSize* fullSize)
{
    impl_->pictures.erase(slot);
    DetachedPicture picture = DecodeFile(path, sizeRule);
    if (fullSize)
        *fullSize = picture.FullSize();
    return Adopt(slot, std::move(picture));
}

DetachedPicture ImageToolkit::DecodeFile(const std::string& path, const SizeRule& sizeRule, std::stop_token stop)
{
    DetachedPicture picture;
    const std::unique_ptr<FileSource> file = FileSource::Open(path, std::move(stop));
    if (!file)
        return picture;
    // Every format is decoded as it is read, never read whole first.
    PictureSize full;
    QImage image = Impl::Decode(*file, true, sizeRule, &full);
    picture.fullSize_ = full;
    if (!image.isNull()) {
        picture.picture_ = std::make_unique<NativeImage>();
        picture.picture_->image = std::move(image);
    }
    return picture;
}

ImageHandle ImageToolkit::Adopt(ImageId slot, DetachedPicture picture)
{
    impl_->pictures.erase(slot);
    return impl_->Store(slot, picture.picture_ ? std::move(picture.picture_->image) : QImage());
}

DetachedPicture::DetachedPicture() = default;
DetachedPicture::~DetachedPicture() = default;
DetachedPicture::DetachedPicture(DetachedPicture&&) noexcept = default;
DetachedPicture& DetachedPicture::operator=(DetachedPicture&&) noexcept = default;

bool DetachedPicture::IsEmpty() const { return !picture_; }

PictureSize DetachedPicture::Size() const
{
    return picture_ ? PictureSize{picture_->image.width(), picture_->image.height()} : PictureSize{};
}

PictureSize DetachedPicture::FullSize() const { return fullSize_; }

ImageHandle ImageToolkit::Create(ImageId slot, int width, int height)
{
    if (width <= 0 || height <= 0 || std::int64_t{width} * height * 4 > kMaxBitmapBytes)
        return impl_->Store(slot, {});
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return impl_->Store(slot, std::move(image));
}

void ImageToolkit::Resize(ImageId slot, int width, int height)
{
    auto found = impl_->pictures.find(slot);
    if (found == impl_->pictures.end())
        return;
    impl_->current = slot;
    QImage& image = found->second.image;
    if (image.size() == QSize(width, height))
        return;
    if (width <= 0 || height <= 0) {
        impl_->pictures.erase(found);
        return;
    }
    image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ImageToolkit::CutOutDisc(ImageId slot)
{
    auto found = impl_->pictures.find(slot);
    if (found == impl_->pictures.end())
        return;
    impl_->current = slot;
    const QImage picture = found->second.image.convertToFormat(QImage::Format_RGB32);
    const int width = picture.width();
    const int height = picture.height();
    // The background is what the four corners show: the disc does not reach into them.
    const QRgb corners[] = {picture.pixel(0, 0), picture.pixel(width - 1, 0), picture.pixel(0, height - 1),
                            picture.pixel(width - 1, height - 1)};
    double background[3] = {0, 0, 0};
    for (const QRgb corner : corners) {
        background[0] += qRed(corner) / 4.0;
        background[1] += qGreen(corner) / 4.0;
        background[2] += qBlue(corner) / 4.0;
    }
    // Each pixel's share of the disc, from 8 x 8 points spread over it; its colour is the disc's
    // colour blended over the background by that share, so taking the background's part away leaves
    // the disc's colour premultiplied by it.
    constexpr int kSamples = 8;
    const double centreX = width / 2.0;
    const double centreY = height / 2.0;
    const double radius = std::min(width, height) / 2.0;
    QImage cut(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int inside = 0;
            for (int i = 0; i < kSamples; ++i) {
                for (int j = 0; j < kSamples; ++j) {
                    const double dx = x + (i + 0.5) / kSamples - centreX;
                    const double dy = y + (j + 0.5) / kSamples - centreY;
                    inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                }
            }
            const double share = inside / double(kSamples * kSamples);
            const QRgb pixel = picture.pixel(x, y);
            const int channels[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            int premultiplied[3];
            for (int c = 0; c < 3; ++c)
                premultiplied[c] = static_cast<int>(
                    std::lround(std::clamp(channels[c] - (1.0 - share) * background[c], 0.0, share * 255.0)));
            cut.setPixel(x, y,
                         qRgba(premultiplied[0], premultiplied[1], premultiplied[2],
                               static_cast<int>(std::lround(share * 255.0))));
        }
    }
    found->second.image = std::move(cut);
}

ImageHandle ImageToolkit::Handle(ImageId slot)
{
    impl_->current = slot;
    auto found = impl_->pictures.find(slot);
    return found == impl_->pictures.end() ? nullptr : &found->second;
}

int ImageToolkit::Width() const
{
    const NativeImage* image = impl_->Current();
    return image ? image->image.width() : 0;
}

int ImageToolkit::Height() const
{
    const NativeImage* image = impl_->Current();
    return image ? image->image.height() : 0;
}

FontHandle ImageToolkit::LoadFont(FontId id, const std::string& face, int points, int flags)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dotsPerInch = screen ? screen->logicalDotsPerInchY() : 96.0;
    QFont font(ToDisplayText(face));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * dotsPerInch / 72.0))));
    font.setWeight((flags & kBoldFont) ? QFont::Bold : QFont::Normal);
    NativeFont& stored = impl_->fonts[id];
    stored.font = font;
    return &stored;
}

FontHandle ImageToolkit::Font(FontId id) const
{
    auto found = impl_->fonts.find(id);
    return found == impl_->fonts.end() ? nullptr : &found->second;
}

void ImageToolkit::ReleaseFonts()
{
    impl_->fonts.clear();
    impl_->drawingFont = QFont();
}

void ImageToolkit::TakePictures(ImageToolkit& other)
{
    if (&other == this)
        return;
    for (auto& [slot, picture] : other.impl_->pictures)
        impl_->pictures.insert_or_assign(slot, std::move(picture));
    if (other.impl_->current)
        impl_->current = other.impl_->current;
    other.impl_->pictures.clear();
    other.impl_->current.reset();
}

bool ImageToolkit::StartDrawing()
{
    NativeImage* image = impl_->Current();
    if (!image || impl_->painter.isActive())
        return false;
    if (!impl_->painter.begin(&image->image))
        return false;
    impl_->frontColour = Qt::black;
    impl_->backColour = Qt::white;
    impl_->transparentText = false;
    impl_->textPosition = QPoint(0, 0);
    return true;
}

void ImageToolkit::DrawingFont(FontHandle font)
{
    if (font)
        impl_->drawingFont = font->font;
}

void ImageToolkit::FrontColour(ColourValue colour) { impl_->frontColour = ToQColor(colour); }

void ImageToolkit::BackColour(ColourValue colour) { impl_->backColour = ToQColor(colour); }

void ImageToolkit::DrawingMode(int mode) { impl_->transparentText = (mode & kTransparentText) != 0; }

void ImageToolkit::TextPosition(int x, int y) { impl_->textPosition = QPoint(x, y); }

void ImageToolkit::DrawText(const std::string& text)
{
    if (!impl_->painter.isActive())
        return;
    const QFontMetrics metrics = impl_->Metrics();
    const QString shown = VisiblePart(text, metrics, impl_->painter.device()->width() - impl_->textPosition.x());
    const int width = metrics.horizontalAdvance(shown);
    const QRect cell(impl_->textPosition, QSize(width, metrics.height()));
    QPainter& painter = impl_->painter;
    if (!impl_->transparentText)
        painter.fillRect(cell, impl_->backColour);
    painter.setFont(impl_->drawingFont);
    painter.setPen(impl_->frontColour);
    painter.drawText(QPoint(cell.x(), cell.y() + metrics.ascent()), shown);
    // For a text cut by VisiblePart this end already lies past the image's right edge, as the
    // whole text's end would.
    impl_->textPosition.rx() += width;
}

int ImageToolkit::TextWidth(const std::string& text) const
{
    return impl_->Metrics().horizontalAdvance(ToDisplayText(text));
}

void ImageToolkit::Box(int x, int y, int width, int height, ColourValue colour)
{
    if (impl_->painter.isActive())
        impl_->painter.fillRect(QRect(x, y, width, height), ToQColor(colour));
}

void ImageToolkit::StopDrawing()
{
    if (impl_->painter.isActive())
        impl_->painter.end();
}

ColourValue ImageToolkit::PixelAt(int x, int y) const
{
    const NativeImage* image = impl_->Current();
    if (!image || !image->image.valid(x, y))
        return -1;
    const QRgb pixel = image->image.pixel(x, y);
    return MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

}  // namespace platform
