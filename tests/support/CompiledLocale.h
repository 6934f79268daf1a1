#pragma once

#include <QString>

// A locale this machine may not have generated (Debian 12 has only C.UTF-8), compiled with
// localedef into a folder of the test's once per process: point LOCPATH at the folder and the C
// library speaks it, for a test's own process or a child's. `name` as setlocale takes it
// ("ru_RU.UTF-8"); empty when it could not be made (no localedef: package locales).
QString compiledLocaleFolder(const QString& name);
