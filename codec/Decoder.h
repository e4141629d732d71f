#pragma once
// Decoding: the passes of a transform set's maps over a picture at an output
// scale F of 1, 2 or 0.5. The picture is floor(F * width) x floor(F *
// height) of the set unless another size is given; blocks are F * 8 pixels
// and domain squares twice that, read where the set says times F.
//
// Every pass applies the same maps, so what differs from the plain pass
// (reference/ReferenceDecoder.h) is worked out once, at construction: where
// each block lies, where its domain square lies and, once the passes run
// look up more values than the tables hold, the 256 values of each map. A
// pass is then shrinking, turning by table and looking up. The decoder keeps
// nothing of the set, so it may outlive it.

#include <cstdint>
#include <vector>

struct CompressedImage;
struct TransformArrays;

class Decoder {
public:
    Decoder(const CompressedImage& set, double outputScale);
    Decoder(const CompressedImage& set, double outputScale, int pictureWidth, int pictureHeight);
    Decoder(const TransformArrays& arrays, int width, int height, double scaleStep, double offsetStep,
            double outputScale, int pictureWidth, int pictureHeight);

    // The picture's size.
    int width() const { return pictureWidth_; }
    int height() const { return pictureHeight_; }

    // Runs passes passes of every map over picture, in place.
    void Run(int passes, std::uint8_t* picture);

private:
    struct PlacedBlock {
        int x, y, dx, dy;
        std::uint32_t map;  // offset of the block's 256 values in maps_
        std::uint8_t turn;
        std::int8_t s;
        std::uint8_t o;
    };
    void Tabulate();
    void RunPass(std::uint8_t* picture);

    int pictureWidth_;
    int pictureHeight_;
    double scaleStep_;
    double offsetStep_;
    int b_ = 0;                         // side of a range block in the picture
    std::size_t n_ = 0;                 // its pixels
    std::vector<std::uint16_t> turns_;  // per isometry, where each pixel of a turned block comes from
    std::vector<PlacedBlock> blocks_;
    bool tabulated_ = false;  // values looked up in maps_ rather than worked out
    std::vector<std::uint8_t> maps_;
    std::int64_t passesRun_ = 0;
    std::vector<std::uint8_t> shrunk_;
};
