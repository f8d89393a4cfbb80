#pragma once

#include "CliArguments.h"

class CliOutput;
class CliSession;
class TDM;

// Runs one command for a logged-in user; returns the exit status (CliExit).
int runCliCommand(const CliRequest& request, TDM& dm, const CliSession& session, CliOutput& out);
