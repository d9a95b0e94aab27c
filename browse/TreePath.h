#pragma once
// How a node of the folder tree is named so that it is found again after a rebuild: by the
// texts from the top down, each without its counts (a blank and a parenthesised part), since
// the counts are what a rebuild changes. No widgets.

#include <QString>
#include <QStringList>

// The lines of a saved tree state.
extern const QString kSelectedLine; // "Selected="
extern const QString kExpandedLine; // "Expanded="

// A node's text with every " (...)" taken out.
QString textWithoutCounts(const QString &text);
// The path of a node from the texts of its ancestors and its own, the top first.
QString nodePathOf(const QStringList &textsFromTop);
// The parts of a path, split at every backslash; none for an empty path.
QStringList nodePathParts(const QString &path);
