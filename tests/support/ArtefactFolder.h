#pragma once

#include <QString>

// Where the pictures of a test run are kept for a person to look at: DUNMERE_ARTEFACTS when set,
// else the build's Testing/artefacts folder. Made when missing.
QString artefactFolder();
