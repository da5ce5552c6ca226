#include "ZemvoProcessValues.h"

ZemvoProcessValues &ZemvoProcessValues::instance()
{
    static ZemvoProcessValues values;
    return values;
}
