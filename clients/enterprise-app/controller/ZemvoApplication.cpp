/*
 * Passes the single-instance settings to SingleApplication and keeps a process-wide pointer to the
 * object, set once the base constructor has returned and reset in the destructor.
 */
#include "ZemvoApplication.h"

namespace {
ZemvoApplication *g_application = nullptr;
}

ZemvoApplication::ZemvoApplication(int &argc, char **argv)
    : SingleApplication(argc, argv, false,
                        SingleApplication::User | SingleApplication::ExcludeAppVersion
                            | SingleApplication::ExcludeAppPath,
                        kInstanceTimeoutMs)
{
    g_application = this;
}

ZemvoApplication::~ZemvoApplication()
{
    g_application = nullptr;
}

ZemvoApplication *ZemvoApplication::instance()
{
    return g_application;
}
