#include "ZemvoPreRegistrationData.h"

void releasePreRegistrationData(ZemvoPreRegistrationData *holder)
{
    if (holder && holder->handle)
        zemvoRegistrationFree(&holder->handle);
}
