/*
 * Prints the given misuse description to stderr and aborts the process.
 */
#include "internal.h"

#include <stdio.h>
#include <stdlib.h>

void zc_misuse(const char *what)
{
    fprintf(stderr, "zemvo-crypto: misuse: %s\n", what);
    abort();
}
