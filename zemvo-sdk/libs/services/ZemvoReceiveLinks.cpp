#include "ZemvoReceiveLinks.h"

ZemvoReceiveLinks &ZemvoReceiveLinks::instance()
{
    static ZemvoReceiveLinks links;
    return links;
}
