#include "ZemvoSessionHooks.h"

ZemvoSessionHooks &ZemvoSessionHooks::instance()
{
    static ZemvoSessionHooks hooks;
    return hooks;
}
