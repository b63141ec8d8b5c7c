#pragma once

namespace papyrant {

// Makes screen readers see every text view as an editable text with its caret and selection;
// called by each view, effective once.
void installTextViewAccessibility();

} // namespace papyrant
