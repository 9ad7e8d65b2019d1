// qt_reader_preview: a picture fitted inside W x H by Qt's own reader with setScaledSize, the way a
// Qt program previews one without decoding it whole; a peer of preview_file in
// bench/preview_peers.sh.   qt_reader_preview W H FILE [OUT.ppm]
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: qt_reader_preview W H FILE [OUT.ppm]\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[3]));
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(std::atoi(argv[1]), std::atoi(argv[2]), Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return 1;
    std::printf("%d %d\n", image.width(), image.height());
    if (argc == 5 && !image.save(QString::fromLocal8Bit(argv[4]), "PPM"))
        return 1;
    return 0;
}
