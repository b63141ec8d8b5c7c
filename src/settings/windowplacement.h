#pragma once

#include <QList>
#include <QRect>

namespace papyrant {

// How much of a window's top edge must lie on the screens for its title bar to be grabbed.
inline constexpr int ReachableTopEdge = 100;

// Where the main window opens with the stored outer bounds `outer`, given the work areas of
// the screens, the primary screen's first. The bounds stay as stored, off the screen's edges
// too, as long as the title bar can be reached: at least ReachableTopEdge pixels of the top
// edge (all of it, for a narrower window) lie inside the work areas. Otherwise (bounds from a
// monitor that is gone) the window moves into the primary work area by the shortest way, and
// shrinks only where it is larger than that area. Without any screen the bounds stay.
QRect reachableBounds(const QRect& outer, const QList<QRect>& workAreas);

} // namespace papyrant
