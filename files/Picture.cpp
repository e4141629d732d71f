/*
 * Picks the BMP or TIFF reader by the first two bytes and passes the result on only if the picture
 * is complete.
 */
#include "files/Picture.h"

#include "platform/File.h"

bool ReadPicture(RasterImage& picture, platform::File& file, PictureOrigin* origin, int minimumSide) {
    const std::uint64_t start = file.Position();
    std::uint8_t mark[2];
    const std::size_t got = file.Read(mark, sizeof mark);
    // The chosen reader expects the mark too, so the position goes back before it is called.
    file.Seek(start);
    if (got < sizeof mark) return false;

    bool read = false;
    if (mark[0] == 'B' && mark[1] == 'M')
        read = picture.ReadBmp(file, origin, minimumSide);
    else if (mark[0] == 'I' && mark[1] == 'I')
        read = ReadTiff(picture, file, origin, minimumSide);
    // The codec and the views index pixels by the size without looking.
    return read && picture.complete();
}
