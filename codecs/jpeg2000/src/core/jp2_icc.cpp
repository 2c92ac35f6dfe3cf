/*
 * Reads the fixed 128-byte header of an ICC profile, checks the fields the codec depends on, and
 * reports the channel count. It also decides whether the profile has the restricted form, a
 * scanner-class profile with XYZ connection space and either a gray curve or a full set of three
 * curves and three colorant columns. Four-letter signatures are compared as big-endian integers,
 * so the tag helper and the byte reader must use the same byte order.
 */
#include "jpeg2000/core/jp2_icc.h"

#include "jpeg2000/core/jp2_common.h"

#include <cstring>

namespace {

// Being constexpr, it can supply the case labels below. The array length of 5 is four letters plus
// the terminator, and the uint8_t casts stop a negative char from spreading its sign into the
// upper bits.
constexpr uint64_t _JP2_Tag(char const (&s)[5])
{
    return uint64_t(uint8_t(s[0])) << 24 | uint64_t(uint8_t(s[1])) << 16 | uint64_t(uint8_t(s[2])) << 8 |
           uint64_t(uint8_t(s[3]));
}

uint64_t _JP2_Be32(unsigned char const* p)
{
    return uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
}

// Channels of a data colour space, 0 for one the codec does not know.
uint64_t _JP2_ICC_Channels(uint64_t space)
{
    switch (space) {
    case _JP2_Tag("GRAY"): return 1;
    case _JP2_Tag("2CLR"): return 2;
    case _JP2_Tag("3CLR"): case _JP2_Tag("CMY "): case _JP2_Tag("HLS "): case _JP2_Tag("HSV "):
    case _JP2_Tag("Lab "): case _JP2_Tag("Luv "): case _JP2_Tag("RGB "): case _JP2_Tag("XYZ "):
    case _JP2_Tag("YCbr"): case _JP2_Tag("Yxy "):
        return 3;
    case _JP2_Tag("4CLR"): case _JP2_Tag("CMYK"): return 4;
    default: break;
    }
    // "5CLR" to "9CLR" and "ACLR" to "FCLR".
    if ((space & 0x00FFFFFF) == (_JP2_Tag("nCLR") & 0x00FFFFFF)) {
        uint64_t const d = space >> 24;
        if (d >= '5' && d <= '9')
            return d - '0';
        if (d >= 'A' && d <= 'F')
            return d - 'A' + 10;
    }
    return 0;
}

} // namespace

int64_t JP2_ICC_Check(JP2_ICC_Header* pHeader, unsigned char const* profile, uint64_t length, uint64_t* pRestricted,
                      uint64_t* pChannels)
{
    *pRestricted = 0;
    *pChannels = 0;
    if (!profile || length < 128)
        return JP2_Error_Invalid_ICC_Profile;
    JP2_ICC_Header h{};
    h.size = _JP2_Be32(profile);
    h.cmm = _JP2_Be32(profile + 4);
    h.version = _JP2_Be32(profile + 8);
    h.device_class = _JP2_Be32(profile + 12);
    h.colour_space = _JP2_Be32(profile + 16);
    h.connection_space = _JP2_Be32(profile + 20);
    for (int i = 0; i < 6; ++i)
        h.date_time[i] = static_cast<uint16_t>(profile[24 + 2 * i] << 8 | profile[25 + 2 * i]);
    h.signature = _JP2_Be32(profile + 36);
    h.platform = _JP2_Be32(profile + 40);
    h.flags = _JP2_Be32(profile + 44);
    h.manufacturer = _JP2_Be32(profile + 48);
    h.model = _JP2_Be32(profile + 52);
    h.attributes_high = _JP2_Be32(profile + 56);
    h.attributes_low = _JP2_Be32(profile + 60);
    h.intent = _JP2_Be32(profile + 64);
    for (int i = 0; i < 3; ++i)
        h.illuminant[i] = _JP2_Be32(profile + 68 + 4 * i);
    h.creator = _JP2_Be32(profile + 80);
    std::memcpy(h.identifier, profile + 84, 16);
    // The header is handed over before the remaining checks, so a caller can look at the fields of
    // a profile that is then rejected. Only a null or too short profile leaves pHeader untouched.
    if (pHeader)
        *pHeader = h;
    // A declared size below length is accepted; only one that reaches past the supplied bytes is
    // refused.
    if (h.size > length)
        return JP2_Error_Invalid_ICC_Profile;
    uint64_t const channels = _JP2_ICC_Channels(h.colour_space);
    if (channels == 0)
        return JP2_Error_Invalid_ICC_Profile;
    if (h.connection_space != _JP2_Tag("XYZ ") && h.connection_space != _JP2_Tag("Lab "))
        return JP2_Error_Invalid_ICC_Profile;
    if (h.signature != _JP2_Tag("acsp"))
        return JP2_Error_Invalid_ICC_Profile;
    uint64_t restricted = 0;
    bool const candidate = h.device_class == _JP2_Tag("scnr") && (h.colour_space == _JP2_Tag("GRAY") || channels == 3) &&
                           h.connection_space == _JP2_Tag("XYZ ");
    if (candidate) {
        // The tag count sits at offset 128, so 132 bytes are needed here. Other profiles skip the
        // tag table and may be as short as 128 bytes.
        if (length < 132)
            return JP2_Error_Invalid_ICC_Profile;
        uint64_t const tags = _JP2_Be32(profile + 128);
        // Tag entries take 12 bytes each. Dividing the space left, rather than multiplying the
        // count, rules out overflow: 168 bytes leave room for (168 - 132) / 12 = 3 tags.
        if (tags > (length - 132) / 12)
            return JP2_Error_Invalid_ICC_Profile;
        if (h.colour_space == _JP2_Tag("GRAY")) {
            for (uint64_t i = 0; i < tags && !restricted; ++i)
                restricted = _JP2_Be32(profile + 132 + 12 * i) == _JP2_Tag("kTRC");
        } else {
            static constexpr uint64_t needed[6] = {_JP2_Tag("rTRC"), _JP2_Tag("gTRC"), _JP2_Tag("bTRC"),
                                                   _JP2_Tag("rXYZ"), _JP2_Tag("gXYZ"), _JP2_Tag("bXYZ")};
            // One bit per required tag, so the tags may come in any order and a repeated one does
            // not count twice; 0x3F means all six were found.
            unsigned seen = 0;
            for (uint64_t i = 0; i < tags && seen != 0x3F; ++i) {
                uint64_t const tag = _JP2_Be32(profile + 132 + 12 * i);
                for (unsigned k = 0; k < 6; ++k)
                    if (tag == needed[k])
                        seen |= 1u << k;
            }
            restricted = seen == 0x3F;
        }
    }
    *pRestricted = restricted;
    *pChannels = channels;
    return 0;
}
