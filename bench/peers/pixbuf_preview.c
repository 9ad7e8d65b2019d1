/* pixbuf_preview: a picture fitted inside W x H by gdk-pixbuf's file-at-size loader, the way a GTK
 * program previews one; a peer of preview_file in bench/preview_peers.sh.
 *   pixbuf_preview W H FILE [OUT.ppm]                                                         */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: pixbuf_preview W H FILE [OUT.ppm]\n");
        return 2;
    }
    GError* error = NULL;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(argv[3], atoi(argv[1]), atoi(argv[2]), &error);
    if (!pixbuf)
        return 1;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    printf("%d %d\n", width, height);
    if (argc == 5) {
        FILE* out = fopen(argv[4], "wb");
        if (!out)
            return 1;
        const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        fprintf(out, "P6\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fwrite(pixels + (size_t)y * stride + (size_t)x * channels, 1, 3, out);
        fclose(out);
    }
    g_object_unref(pixbuf);
    return 0;
}
