# The picture library's sources, relative to src/: the decoders of JPEG and of uncompressed bitmaps
# into the program's own PixelBuffer, the area-averaging shrink, the picture file decoded for showing
# (codecs/picture_file.h) and what they read with. It links libjpeg and no Qt. The program, the
# preview tool (bench/preview_file) and the fuzz targets all build from this one list.
set(BILDKRANZ_PICTURE_SOURCES
    codecs/area_shrinker.cpp
    codecs/bitmap_decoder.cpp
    codecs/byte_source.cpp
    codecs/exif.cpp
    codecs/exif_orientation.cpp
    codecs/jpeg_dc_decoder.cpp
    codecs/jpeg_decoder.cpp
    codecs/jpeg_limits.cpp
    codecs/picture_file.cpp
    codecs/picture_format.cpp
    codecs/pixel_buffer.cpp
    codecs/qt/jpeg_dc_route.cpp
    codecs/qt/jpeg_session.cpp
)
