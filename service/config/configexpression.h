#ifndef CONFIGEXPRESSION_H
#define CONFIGEXPRESSION_H

// Conversion expressions of the parameter maps: "num" is the only variable,
// the result is rounded to an integer.
//
// Grammar (one function per level):
//   list       = expression { "," expression }
//   expression = term { ("+" | "-") term }
//   term       = factor { ("*" | "/" | "%") factor }
//   factor     = power { "^" power }             left-associative
//   power      = { "+" | "-" } base              signs bind tighter than "^"
//   base       = number | variable | function | "(" list ")"

#include <QString>
#include <QtGlobal>

// Compiles, evaluates and rounds. A text that does not compile writes
// "Parse error at <position>" to the standard output and gives 0; so does a
// text longer than 1024 bytes, at position 1025.
qint32 evalConfigExpression(const QString &expression, qint32 value);

// Halves round toward positive infinity. NaN gives 0; results beyond the
// signed 32-bit range, infinities included, give the nearest end of it.
qint32 roundConfigResult(double x);

double exprFactorial(double x);
double exprCombinations(double n, double r);
double exprPermutations(double n, double r);

#endif
