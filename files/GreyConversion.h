#pragma once
// How a picture of another program becomes the 8-bit grey picture the codec
// works on. One rule, here, for the window and the command-line tool alike:
//
//   1. Every sample is taken to 16 bits: an 8-bit sample v becomes v * 257
//      (so 255 is 65535, exactly), a 16-bit sample stays, a 1-bit one is 0 or
//      65535. A palette entry is a colour like any other (unlike the system's
//      own BMP reader, which takes an index as the grey level).
//   2. Luma with the Rec. 601 weights 0.299, 0.587 and 0.114, in integers
//      scaled by 65536:  Y = (19595 R + 38470 G + 7471 B + 32768) >> 16.
//      The weights add up to 65536, so a grey pixel (R = G = B) keeps its value.
//   3. Alpha (65535 opaque) lays the pixel over white, as on a page:
//      Y' = (Y A + 65535 (65535 - A) + 32767) / 65535. Fully transparent
//      pixels become white whatever colour they store.
//   4. Down to 8 bits by the nearest value, Y8 = (Y' + 128) / 257; 257 is
//      odd, so there are no ties, and an 8-bit grey picture comes through
//      unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

// One pixel, four 16-bit samples R, G, B, A, as the library hands them over.
std::uint8_t GreyLevel(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a);

// A sample of a file whose largest value is maxval (1 to 65535), taken to 16
// bits by the nearest value: v * 65535 / maxval. For maxval 255 this is v * 257.
std::uint16_t WideSample(std::uint32_t v, std::uint32_t maxval);
// The bits a sample up to maxval needs: 255 is 8, 1023 is 10, 65535 is 16.
int BitsForMaxval(std::uint32_t maxval);

// Converts a row of n pixels (4 n samples, R G B A) and remembers whether
// any pixel had colour or was not opaque, for the note the user sees.
class GreyConverter {
public:
    void ConvertRow(const std::uint16_t* rgba, std::size_t n, std::uint8_t* grey);
    bool sawColour() const { return sawColour_; }
    bool sawAlpha() const { return sawAlpha_; }

private:
    bool sawColour_ = false;
    bool sawAlpha_ = false;
};

// Where the picture of a window or a job came from.
struct PictureOrigin {
    std::string format;     // "BMP", "TIFF" (the system's own readers), "PNG", "JPEG", ...
    bool foreign = false;   // read by the image library, not by the system's own readers
    int bitsPerSample = 8;  // of the file: 1 to 16 (a PGM's maxval of 1023 is 10 bits)
    bool colour = false;    // some pixel was not grey
    bool alpha = false;     // some pixel was not opaque
    bool palette = false;   // the system's own reader took the levels from a colour table
    bool inverted = false;  // the system's own TIFF reader turned white-is-zero samples over

    // True when the grey levels are not the file's own samples.
    bool converted() const { return colour || alpha || bitsPerSample != 8 || palette || inverted; }
    // "16-bit colour PNG with alpha", "8-bit grey PGM", "8-bit colour BMP
    // with a colour table", "8-bit grey TIFF stored white as zero".
    std::string Describe() const;
    // What the user is told: "converted to 8-bit grey from 16-bit colour PNG
    // with alpha", "read from 8-bit grey PNG"; empty for the system's own
    // formats read as they are.
    std::string Note() const;
};
