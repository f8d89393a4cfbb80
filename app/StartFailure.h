#pragma once

#include "TDM.h"

// Shows the fixed message of a failed start-up (the program ends after it).
void showStartFailure(const TDM& dm, TDM::StartResult result);
