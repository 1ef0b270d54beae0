#pragma once

class QCoreApplication;

// Hungarian for the program and for Qt's own dialogs (the file dialog, standard buttons):
// the default locale becomes Hungarian and Qt's translations (qtbase_hu) are installed
// from Qt's translation folder. False when they could not be found; the program then runs
// with Qt's English texts in those dialogs.
bool InstallHungarianTranslations(QCoreApplication& app);
