#pragma once
#include "base/XValues.h"

namespace TESKSDK_LIB {

// How the luma and chroma codes of a picture map to light levels.
enum EColourRange {
    COLOUR_RANGE_FULL = 0,     // 0..255 (hardware decoders, JPEG-style streams)
    COLOUR_RANGE_LIMITED = 1,  // luma 16..235, chroma 16..240 (most H.264/H.265 streams)
};

// Implemented by the owner of decoded picture bytes (the referenced object of a picture
// message 4015 / 5524) so that facts beyond the size travel with the picture. A picture
// whose owner does not implement it is drawn as full range.
class IPictureInfo {
public:
    virtual ~IPictureInfo() = default;
    virtual int ColourRange() const = 0;
};

// The usual owner: I420 bytes (Y, then U and V of a quarter each) with their colour range.
class XPictureData : public XData, public IPictureInfo {
public:
    XPictureData(const void* data, int len, int range, int copy = 1)
        : XData(data, len, copy), m_range(range) {}
    int ColourRange() const override { return m_range; }
private:
    int m_range;
};

// The colour range of a picture message's owner (full when it says nothing).
inline int PictureColourRange(const IReferable* owner) {
    auto info = dynamic_cast<const IPictureInfo*>(owner);
    return info ? info->ColourRange() : COLOUR_RANGE_FULL;
}

} // namespace TESKSDK_LIB
