// The header check of an ICC colour profile held in memory: what the codec can use, its
// number of colour channels, and whether it is a restricted profile that a JP2 file may
// carry (a monochrome or three-component matrix-based input profile) rather than one
// that only a JPX file may carry.
#pragma once

#include <cstdint>

struct JP2_ICC_Header {
    uint64_t size;
    uint64_t cmm;
    uint64_t version;
    uint64_t device_class;
    uint64_t colour_space;
    uint64_t connection_space;
    uint16_t date_time[6];
    uint64_t signature;
    uint64_t platform;
    uint64_t flags;
    uint64_t manufacturer;
    uint64_t model;
    uint64_t attributes_low;
    uint64_t attributes_high;
    uint64_t intent;
    uint64_t illuminant[3];
    uint64_t creator;
    unsigned char identifier[16];
};

// 0, or -56 for a profile the codec cannot use (both out values then stay 0).
int64_t JP2_ICC_Check(JP2_ICC_Header* pHeader, unsigned char const* profile, uint64_t length, uint64_t* pRestricted,
                      uint64_t* pChannels);
