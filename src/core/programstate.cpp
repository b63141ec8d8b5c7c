/*
 * Defines the program-wide variables and their reset, which only sets the pointers to null and
 * deletes nothing, so the windows must be destroyed before it runs.
 */
#include "programstate.h"

QString versionstext;
QString benutzer;
QString startverzeichnis;
QString inipfad;
int32_t stilindex = 0;
papyrant::IniFile* inidatei = nullptr;

TFRM_main* FRM_main = nullptr;
TFRM_about* FRM_about = nullptr;
TFRM_drucken* FRM_drucken = nullptr;

void papyrant::resetProgramState() {
    versionstext.clear();
    benutzer.clear();
    startverzeichnis.clear();
    inipfad.clear();
    stilindex = 0;
    inidatei = nullptr;
    FRM_main = nullptr;
    FRM_about = nullptr;
    FRM_drucken = nullptr;
}
