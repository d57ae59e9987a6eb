#ifndef NESTINGLIMIT_H
#define NESTINGLIMIT_H

// Checks run before a document is parsed into a tree: a tree parser recurses
// once per level, or spends memory per level, and the DOM parser expands
// entities without limit, so a file nested far deeper than any map or
// configuration file, or one with a document type, never gets there.

#include <QByteArray>

namespace NestingLimit {

// Maps and configuration files nest six levels at most.
constexpr int maxDepth = 32;

// True when a streaming read of the whole text finds well-formed XML without
// a document type declaration (maps and configuration files never carry one,
// so no entity is ever declared) whose elements nest at most maxDepth deep.
// The read stops at the first fault.
bool xmlWithin(const QByteArray &text);
// False when arrays and objects nest deeper than maxDepth.
bool jsonWithin(const QByteArray &text);

} // namespace NestingLimit

#endif
