/*
 * Builds a media format from a named parameter list, with video as the default type and 0 for
 * absent numbers; values are not range-checked here.
 */
#include "NplAVFormat.h"

#include "NplParams.h"

NPLAVFormat NPLAVFormat::fromParams(const NPLParam *params)
{
    NPLAVFormat format;
    format.type = int(npl::paramInt(params, "type", NPL_FORMAT_VIDEO));
    format.subtype = npl::paramText(params, "subtype");
    format.width = int(npl::paramInt(params, "width", 0));
    format.height = int(npl::paramInt(params, "height", 0));
    format.sampleRate = int(npl::paramInt(params, "sampleRate", 0));
    format.channels = int(npl::paramInt(params, "channels", 0));
    return format;
}
