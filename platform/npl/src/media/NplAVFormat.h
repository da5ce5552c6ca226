// A media format as the scene's nodes exchange it.
#pragma once

#include "npl/NPLMedia.h"

#include "NplMediaCount.h"

#include <string>

struct NPLAVFormat
{
    int type = NPL_FORMAT_VIDEO;
    std::string subtype;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    npl::MediaCounted counted;

    // Reads "type", "subtype", "width", "height", "sampleRate", "channels".
    static NPLAVFormat fromParams(const NPLParam *params);
};
