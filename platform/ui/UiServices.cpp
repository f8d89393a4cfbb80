/*
 * Returns the installed override, else one lazily built Qt-dialog implementation.
 */
#include "UiServices.h"
#include "QtUiServices.h"

namespace {
UiServices* g_override = nullptr;
}

UiServices& UiServices::instance()
{
    static QtUiServices real;
    return g_override ? *g_override : real;
}

void UiServices::setInstance(UiServices* services)
{
    g_override = services;
}
