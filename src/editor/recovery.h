#pragma once

#include <functional>

class TFRM_main;

namespace papyrant {

struct RecoveryOutcome {
    bool restored = false;
    int waiting = 0; // journals not yet offered once one was restored: each wants a window
};

// Offers, one at a time and newest first, the journals that instances left which ended without
// a close (a crash, a power cut, a session end). The first one restored goes into the window;
// the ones after it are left for another instance.
RecoveryOutcome offerRecovery(TFRM_main* window);

// For tests only: called on the thread that reads a journal, before it reads it.
void setJournalReadHookForTesting(std::function<void()> hook);

} // namespace papyrant
