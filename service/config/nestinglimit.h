#ifndef NESTINGLIMIT_H
#define NESTINGLIMIT_H

// Cheap checks run before a document is parsed into a tree: a tree parser
// recurses once per level, or spends memory per level, so a file nested far
// deeper than any map or configuration file is refused before it gets there.

#include <QByteArray>

namespace NestingLimit {

// Maps and configuration files nest six levels at most.
constexpr int maxDepth = 32;

// False when elements nest deeper than maxDepth, counted in the markup of
// the bytes whatever their encoding; other faults are left to the parser.
bool xmlWithin(const QByteArray &text);
// False when arrays and objects nest deeper than maxDepth.
bool jsonWithin(const QByteArray &text);

} // namespace NestingLimit

#endif
