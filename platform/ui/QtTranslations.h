#pragma once

class QCoreApplication;

// Loads Qt's own Chinese texts (standard buttons of message boxes, file and
// print dialogs) when they are installed; the program's texts are Chinese
// already.
void installQtChineseTranslations(QCoreApplication* app);
