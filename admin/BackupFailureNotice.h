#pragma once

class AppHost;

// At the start of the program: a scheduled backup that failed since the last
// start is shown once (time and reason), then marked as shown.
void ShowBackupFailure(AppHost& host);
