#ifndef DOCUMENTLIMITS_H
#define DOCUMENTLIMITS_H

// Checks run before a document is parsed into a tree: a tree parser recurses
// once per level and spends a few hundred bytes per node, the DOM parser
// expands entities without limit, and Qt's XML reader compares every
// attribute of an element with each earlier one. A file far past what any
// map or configuration file holds, or one with a document type, never gets
// there.

#include <QByteArray>

namespace DocumentLimits {

// Maps and configuration files nest six levels at most.
constexpr int maxDepth = 32;
// Maps and configuration files carry no attributes.
constexpr int maxAttributes = 64;
// The largest map holds about 1,800 elements and 5,000 nodes with its texts,
// a configuration file fewer; a JSON configuration file about 250 values.
constexpr int maxNodes = 100000;

// True when a streaming read of the whole text finds well-formed XML without
// a document type declaration (maps and configuration files never carry one,
// so no entity is ever declared) whose elements nest at most maxDepth deep,
// no element with more than maxAttributes attributes, and at most maxNodes
// elements, attributes, namespace declarations, texts, comments and
// processing instructions in all. The attributes are counted in a pass of
// their own before the reader runs. The read stops at the first fault.
bool xmlWithin(const QByteArray &text);
// False when arrays and objects nest deeper than maxDepth or the text holds
// more than maxNodes values.
bool jsonWithin(const QByteArray &text);

} // namespace DocumentLimits

#endif
