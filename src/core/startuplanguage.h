#pragma once

class QSettings;

// The language decision taken once at start, before any window exists: the
// stored code wins; without one, a Chinese system locale keeps the source
// texts and any other locale installs the English catalogue. Nothing is
// written back.
void applyStartupLanguage(QSettings &settings);
