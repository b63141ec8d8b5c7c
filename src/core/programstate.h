#pragma once

#include <QString>

#include <cstdint>

class TFRM_main;
class TFRM_about;
class TFRM_drucken;

namespace papyrant {
class IniFile;
}

// The program-wide state of the main unit: one instance for the whole run.
extern QString versionstext;
extern QString benutzer;
extern QString startverzeichnis;
extern QString inipfad;
extern int32_t stilindex;
extern papyrant::IniFile* inidatei; // only while FormCreate or FormClose runs

// Each set as soon as its window object exists, before that window's create handler runs.
extern TFRM_main* FRM_main;
extern TFRM_about* FRM_about;
extern TFRM_drucken* FRM_drucken;

namespace papyrant {
// Back to the state at program start, for a second start in the same process.
void resetProgramState();
} // namespace papyrant
