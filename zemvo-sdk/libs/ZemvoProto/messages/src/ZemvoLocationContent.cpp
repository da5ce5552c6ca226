/*
 * Fills a body with a position and its sharing end, clearing any earlier location and zeroing the
 * edit time.
 */
#include "ZemvoLocationContent.h"

void ZemvoLocationContent::build(MessageBody &body, double latitude, double longitude, qint64 shareExpiration)
{
    MessageBody_Location *location = body.mutable_location();
    location->Clear();
    location->set_latitude(latitude);
    location->set_longitude(longitude);
    location->set_shareexpiration(shareExpiration);
    body.set_edittimestamp(0);
}
