/*
 * Turns a formula text over one variable into a rounded 32-bit integer. evalConfigExpression hands
 * the UTF-8 bytes to compileExpr, where nextExprToken cuts one token at a time into
 * ExprParserState and the parse functions, one per precedence level, build a tree of ExprNode from
 * them. optimizeExpr then folds constant subtrees, evaluateExpr walks what is left and
 * roundConfigResult brings the double into range. An error travels as the token type TokenError:
 * no parse function reads on from it, so the calls unwind and compileExpr still finds the position
 * where reading stopped.
 */
#include "configexpression.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Every callable is stored as this type and cast back to its real signature
// (double of 0, 1 or 2 doubles) before the call.
using ExprFunction = void (*)();
using ExprFunction0 = double (*)();
using ExprFunction1 = double (*)(double);
using ExprFunction2 = double (*)(double, double);

// Kind word: the low five bits give the kind, bit 5 marks a pure function.
enum ExprKind : quint32 {
    ExprVariableKind = 0,
    ExprConstantKind = 1,
    // The low three bits of a function kind are its argument count, which arityOf reads back: 10 &
    // 7 = 2.
    ExprFunction0Kind = 8,
    ExprFunction1Kind = 9,
    ExprFunction2Kind = 10,
    ExprPureFlag = 32,
};

// Token kinds continue after the function kinds 8 to 23.
enum ExprToken : quint32 {
    TokenNone = 24,
    TokenError = 25,
    TokenEnd = 26,
    TokenSeparator = 27,
    TokenOpen = 28,
    TokenClose = 29,
    TokenNumber = 30,
    TokenVariable = 31,
    // Same value as ExprPureFlag, but its low five bits are 0, so isFunction does not take an
    // operator for a function.
    TokenInfix = 32,
};

// The built-ins take at most two arguments.
constexpr int maxArity = 2;

// Parsing, folding and evaluation recurse once per level of the tree; a
// bounded text keeps that depth far below any thread's stack.
constexpr int maxExpressionLength = 1024;

// A pure function of one argument is 9 | 32 = 41, and 41 & 31 gives 9 again.
quint32 kindOf(quint32 kindWord) { return kindWord & 31u; }
bool isPure(quint32 kindWord) { return (kindWord & ExprPureFlag) != 0; }
bool isFunction(quint32 kindWord) { return kindOf(kindWord) >= 8 && kindOf(kindWord) < 16; }
int arityOf(quint32 kindWord) { return isFunction(kindWord) ? int(kindWord & 7u) : 0; }

// kind decides which union member may be read: value for a constant, bound for a variable,
// function for the rest. A node owns its parameters, so dropping the root frees the tree; bound
// only points at the caller's double, which has to outlive the tree.
struct ExprNode
{
    ExprNode() : value(0.0) {}
    quint32 kind = ExprVariableKind;
    union {
        double value;
        const double *bound;
        ExprFunction function;
    };
    std::unique_ptr<ExprNode> parameters[maxArity];
};

struct ExprVariable
{
    const char *name;
    const double *address;
    ExprFunction function;
    quint32 kind;
};

// Holds one token of lookahead: type describes the current token and next already points behind
// it. value, bound and function are written only by the tokens that need them and keep their old
// content otherwise, so type has to be checked before they are read.
struct ExprParserState
{
    const char *start = nullptr;
    const char *next = nullptr;
    const char *end = nullptr;
    quint32 type = TokenNone;
    double value = 0.0;
    const double *bound = nullptr;
    ExprFunction function = nullptr;
    const ExprVariable *lookup = nullptr;
    int lookupLength = 0;
};

double exprAdd(double a, double b) { return a + b; }
double exprSubtract(double a, double b) { return a - b; }
double exprMultiply(double a, double b) { return a * b; }
// A zero divisor is not trapped: 1 / 0 gives infinity, which roundConfigResult turns into the
// largest integer, and 0 / 0 gives NaN, which it turns into 0.
double exprDivide(double a, double b) { return a / b; }
// Works on fractions and takes the sign of the dividend: 5.5 % 2 is 1.5 and -7 % 3 is -1.
double exprRemainder(double a, double b) { return std::fmod(a, b); }
double exprPower(double a, double b) { return std::pow(a, b); }
double exprNegate(double a) { return -a; }
double exprComma(double, double b) { return b; }
double exprE() { return 2.718281828459045; }
double exprPi() { return 3.141592653589793; }
double exprAbs(double a) { return std::fabs(a); }
double exprAcos(double a) { return std::acos(a); }
double exprAsin(double a) { return std::asin(a); }
double exprAtan(double a) { return std::atan(a); }
double exprAtan2(double a, double b) { return std::atan2(a, b); }
double exprCeil(double a) { return std::ceil(a); }
double exprCos(double a) { return std::cos(a); }
double exprCosh(double a) { return std::cosh(a); }
double exprExp(double a) { return std::exp(a); }
double exprFloor(double a) { return std::floor(a); }
double exprLn(double a) { return std::log(a); }
// Serves both "log" and "log10"; the natural logarithm is "ln".
double exprLog10(double a) { return std::log10(a); }
double exprSin(double a) { return std::sin(a); }
double exprSinh(double a) { return std::sinh(a); }
double exprSqrt(double a) { return std::sqrt(a); }
double exprTan(double a) { return std::tan(a); }
double exprTanh(double a) { return std::tanh(a); }

template<typename F>
ExprFunction fn(F f) { return reinterpret_cast<ExprFunction>(f); }

constexpr quint32 pure0 = ExprFunction0Kind | ExprPureFlag;
constexpr quint32 pure1 = ExprFunction1Kind | ExprPureFlag;
constexpr quint32 pure2 = ExprFunction2Kind | ExprPureFlag;

// Sorted by name in byte order for the bisection; closed by an empty name.
const ExprVariable exprBuiltins[] = {
    {"abs", nullptr, fn(exprAbs), pure1},
    {"acos", nullptr, fn(exprAcos), pure1},
    {"asin", nullptr, fn(exprAsin), pure1},
    {"atan", nullptr, fn(exprAtan), pure1},
    {"atan2", nullptr, fn(exprAtan2), pure2},
    {"ceil", nullptr, fn(exprCeil), pure1},
    {"cos", nullptr, fn(exprCos), pure1},
    {"cosh", nullptr, fn(exprCosh), pure1},
    {"e", nullptr, fn(exprE), pure0},
    {"exp", nullptr, fn(exprExp), pure1},
    {"fac", nullptr, fn(exprFactorial), pure1},
    {"floor", nullptr, fn(exprFloor), pure1},
    {"ln", nullptr, fn(exprLn), pure1},
    {"log", nullptr, fn(exprLog10), pure1},
    {"log10", nullptr, fn(exprLog10), pure1},
    {"ncr", nullptr, fn(exprCombinations), pure2},
    {"npr", nullptr, fn(exprPermutations), pure2},
    {"pi", nullptr, fn(exprPi), pure0},
    {"pow", nullptr, fn(exprPower), pure2},
    {"sin", nullptr, fn(exprSin), pure1},
    {"sinh", nullptr, fn(exprSinh), pure1},
    {"sqrt", nullptr, fn(exprSqrt), pure1},
    {"tan", nullptr, fn(exprTan), pure1},
    {"tanh", nullptr, fn(exprTanh), pure1},
    {"", nullptr, nullptr, 0},
};
constexpr int builtinCount = int(sizeof(exprBuiltins) / sizeof(exprBuiltins[0])) - 1;

const ExprVariable *findBuiltin(const char *name, int length)
{
    int low = 0;
    int high = builtinCount - 1;
    while (high >= low) {
        const int i = low + (high - low) / 2;
        int c = std::strncmp(name, exprBuiltins[i].name, size_t(length));
        // Equal over length characters may still be only a prefix. The next table character
        // settles it: for "log" against "log10" it is '1', c turns negative and the search goes on
        // in the lower half, where "log" sits.
        if (c == 0)
            c = -int(static_cast<unsigned char>(exprBuiltins[i].name[length]));
        if (c == 0)
            return &exprBuiltins[i];
        if (c > 0)
            low = i + 1;
        else
            high = i - 1;
    }
    return nullptr;
}

// Asked before findBuiltin, so a caller's variable hides a built-in of the same name.
const ExprVariable *findVariable(const ExprParserState &s, const char *name, int length)
{
    for (int i = 0; i < s.lookupLength; ++i) {
        const ExprVariable &v = s.lookup[i];
        if (std::strncmp(name, v.name, size_t(length)) == 0 && v.name[length] == '\0')
            return &v;
    }
    return nullptr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The longest prefix that forms a decimal or "0x" hexadecimal number, read
// without regard to the process locale. Nothing readable leaves p unchanged.
double readExprNumber(const char *&p, const char *end)
{
    const char *first = p;
    std::chars_format format = std::chars_format::general;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')
        && (isHexDigit(p[2]) || (p[2] == '.' && end - p > 3 && isHexDigit(p[3])))) {
        // from_chars does not accept the "0x" prefix in hex format, so it is skipped by hand:
        // "0x1F" is read from "1F" and gives 31.
        first = p + 2;
        format = std::chars_format::hex;
    }
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(first, end, v, format);
    if (r.ec == std::errc::invalid_argument)
        return 0.0;
    // from_chars leaves v alone here, so the sign of the exponent picks the result: "1e-400" gives
    // 0 and "1e400" infinity. Or-ing 0x20 lets an upper-case mark match as well.
    if (r.ec == std::errc::result_out_of_range) {
        const char exponentMark = format == std::chars_format::hex ? 'p' : 'e';
        bool negativeExponent = false;
        for (const char *q = first; q + 1 < r.ptr; ++q) {
            if ((*q | 0x20) == exponentMark)
                negativeExponent = q[1] == '-';
        }
        v = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    p = r.ptr;
    return v;
}

void nextExprToken(ExprParserState &s)
{
    s.type = TokenNone;
    do {
        if (s.next == s.end) {
            s.type = TokenEnd;
            return;
        }
        const char c = *s.next;
        if (isDigit(c) || c == '.') {
            // A lone "." moves nothing and comes back as the same number token on every call; the
            // parser finds no operator behind it and compileExpr fails.
            s.value = readExprNumber(s.next, s.end);
            s.type = TokenNumber;
        } else if (c >= 'a' && c <= 'z') {
            const char *begin = s.next;
            while (s.next != s.end && ((*s.next >= 'a' && *s.next <= 'z') || isDigit(*s.next) || *s.next == '_'))
                ++s.next;
            const int length = int(s.next - begin);
            const ExprVariable *v = findVariable(s, begin, length);
            if (!v)
                v = findBuiltin(begin, length);
            if (!v) {
                s.type = TokenError;
            } else if (kindOf(v->kind) == ExprVariableKind) {
                s.type = TokenVariable;
                s.bound = v->address;
            } else {
                // The whole kind word becomes the token type, pure flag included, so parseExprBase
                // can copy it straight into the node.
                s.type = v->kind;
                s.function = v->function;
            }
        } else {
            // Consumed even when it turns out unknown, so the error position includes it: "2$"
            // fails at 2.
            ++s.next;
            switch (c) {
            case '+': s.type = TokenInfix; s.function = fn(exprAdd); break;
            case '-': s.type = TokenInfix; s.function = fn(exprSubtract); break;
            case '*': s.type = TokenInfix; s.function = fn(exprMultiply); break;
            case '/': s.type = TokenInfix; s.function = fn(exprDivide); break;
            case '^': s.type = TokenInfix; s.function = fn(exprPower); break;
            case '%': s.type = TokenInfix; s.function = fn(exprRemainder); break;
            case '(': s.type = TokenOpen; break;
            case ')': s.type = TokenClose; break;
            case ',': s.type = TokenSeparator; break;
            // White space leaves the type at TokenNone, which sends the loop on to the next
            // character.
            case ' ': case '\t': case '\n': case '\r': break;
            default: s.type = TokenError; break;
            }
        }
    } while (s.type == TokenNone);
}

std::unique_ptr<ExprNode> newExprNode(quint32 kind, ExprFunction function = nullptr,
                                      std::unique_ptr<ExprNode> a = nullptr,
                                      std::unique_ptr<ExprNode> b = nullptr)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = kind;
    node->function = function;
    node->parameters[0] = std::move(a);
    node->parameters[1] = std::move(b);
    return node;
}

std::unique_ptr<ExprNode> newConstant(double value)
{
    auto node = newExprNode(ExprConstantKind);
    // Overwrites the null function pointer that newExprNode put into the same union.
    node->value = value;
    return node;
}

void freeExprChildren(ExprNode &node)
{
    for (std::unique_ptr<ExprNode> &p : node.parameters)
        p.reset();
}

std::unique_ptr<ExprNode> parseExprList(ExprParserState &s);
std::unique_ptr<ExprNode> parseExprSum(ExprParserState &s);
std::unique_ptr<ExprNode> parseExprPower(ExprParserState &s);

// Like the other parse functions, expects its first token already loaded and leaves the first
// token it does not use in the state.
std::unique_ptr<ExprNode> parseExprBase(ExprParserState &s)
{
    if (s.type == TokenNumber) {
        auto node = newConstant(s.value);
        nextExprToken(s);
        return node;
    }
    if (s.type == TokenVariable) {
        auto node = newExprNode(ExprVariableKind);
        node->bound = s.bound;
        nextExprToken(s);
        return node;
    }
    if (s.type == TokenOpen) {
        nextExprToken(s);
        auto node = parseExprList(s);
        if (s.type != TokenClose)
            s.type = TokenError;
        else
            nextExprToken(s);
        return node;
    }
    // Function tokens carry their kind word (40 to 42 with the pure flag).
    if ((s.type < TokenNone || s.type > TokenInfix) && isFunction(s.type)) {
        const int arity = arityOf(s.type);
        auto node = newExprNode(s.type, s.function);
        nextExprToken(s);
        // The parentheses are optional here: "pi" and "pi()" mean the same.
        if (arity == 0) {
            if (s.type == TokenOpen) {
                nextExprToken(s);
                if (s.type != TokenClose)
                    s.type = TokenError;
                else
                    nextExprToken(s);
            }
        } else if (arity == 1) {
            // The argument is a single signed base, so "sqrt 4 + 5" is 7 and "sqrt 4^2" is (sqrt
            // 4)^2 = 4.
            node->parameters[0] = parseExprPower(s);
        } else if (s.type != TokenOpen) {
            s.type = TokenError;
        } else {
            int i = 0;
            for (; i < arity; ++i) {
                // Steps over "(" the first time and over "," after that. Arguments are read with
                // parseExprSum because parseExprList would swallow the comma as an operator.
                nextExprToken(s);
                node->parameters[i] = parseExprSum(s);
                if (s.type != TokenSeparator)
                    break;
            }
            // Exactly two arguments leave i at 1 on the closing parenthesis. "pow(2)" stops with i
            // at 0, and "pow(1,2,3)" runs the loop out with i at 2 on a comma; both are errors.
            if (s.type != TokenClose || i != arity - 1)
                s.type = TokenError;
            else
                nextExprToken(s);
        }
        return node;
    }
    // Also reached at the end of the text, so "1+" fails instead of passing as complete. The NaN
    // node only keeps the callers supplied with a tree that compileExpr throws away.
    s.type = TokenError;
    return newConstant(std::numeric_limits<double>::quiet_NaN());
}

// The type test is needed besides the pointer: the name "pow" sets the same function as "^", and a
// number leaves the last operator's function in place.
bool isInfix(const ExprParserState &s, double (*f)(double, double))
{
    return s.type == TokenInfix && s.function == fn(f);
}

// Signs are counted in a loop, so "--3" is plain 3 and at most one negate node is added. As the
// sign belongs to the base, "-2^2" is (-2)^2 = 4.
std::unique_ptr<ExprNode> parseExprPower(ExprParserState &s)
{
    bool negative = false;
    while (isInfix(s, exprAdd) || isInfix(s, exprSubtract)) {
        if (isInfix(s, exprSubtract))
            negative = !negative;
        nextExprToken(s);
    }
    auto base = parseExprBase(s);
    if (negative)
        return newExprNode(pure1, fn(exprNegate), std::move(base));
    return base;
}

// Each new node takes the tree so far as its left side: "2^3^2" is 8^2 = 64.
std::unique_ptr<ExprNode> parseExprFactor(ExprParserState &s)
{
    auto node = parseExprPower(s);
    while (isInfix(s, exprPower)) {
        // Kept aside because reading the right operand overwrites s.function.
        const ExprFunction f = s.function;
        nextExprToken(s);
        auto right = parseExprPower(s);
        node = newExprNode(pure2, f, std::move(node), std::move(right));
    }
    return node;
}

std::unique_ptr<ExprNode> parseExprTerm(ExprParserState &s)
{
    auto node = parseExprFactor(s);
    while (isInfix(s, exprMultiply) || isInfix(s, exprDivide) || isInfix(s, exprRemainder)) {
        const ExprFunction f = s.function;
        nextExprToken(s);
        auto right = parseExprFactor(s);
        node = newExprNode(pure2, f, std::move(node), std::move(right));
    }
    return node;
}

std::unique_ptr<ExprNode> parseExprSum(ExprParserState &s)
{
    auto node = parseExprTerm(s);
    while (isInfix(s, exprAdd) || isInfix(s, exprSubtract)) {
        const ExprFunction f = s.function;
        nextExprToken(s);
        auto right = parseExprTerm(s);
        node = newExprNode(pure2, f, std::move(node), std::move(right));
    }
    return node;
}

// Joins the parts with exprComma, so the last one gives the value: "(1, 2)" is 2.
std::unique_ptr<ExprNode> parseExprList(ExprParserState &s)
{
    auto node = parseExprSum(s);
    while (s.type == TokenSeparator) {
        nextExprToken(s);
        auto right = parseExprSum(s);
        node = newExprNode(pure2, fn(exprComma), std::move(node), std::move(right));
    }
    return node;
}

double evaluateExpr(const ExprNode *node)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!node)
        return nan;
    const quint32 kind = kindOf(node->kind);
    if (kind == ExprConstantKind)
        return node->value;
    // Read at each evaluation, so a changed variable takes effect without compiling again.
    if (kind == ExprVariableKind)
        return *node->bound;
    switch (kind) {
    case ExprFunction0Kind:
        return reinterpret_cast<ExprFunction0>(node->function)();
    case ExprFunction1Kind:
        return reinterpret_cast<ExprFunction1>(node->function)(evaluateExpr(node->parameters[0].get()));
    case ExprFunction2Kind:
        return reinterpret_cast<ExprFunction2>(node->function)(evaluateExpr(node->parameters[0].get()),
                                                               evaluateExpr(node->parameters[1].get()));
    default:
        return nan;
    }
}

// Folds from the leaves up: in "2*3+num" the product becomes 6 and the sum stays. "num+1+2" is
// (num+1)+2 and keeps both additions. Parameters are not checked for null, so only a tree that
// parsed without error may come here.
void optimizeExpr(ExprNode &node)
{
    const quint32 kind = kindOf(node.kind);
    if (kind == ExprConstantKind || kind == ExprVariableKind || !isPure(node.kind))
        return;
    bool known = true;
    for (int i = 0; i < arityOf(node.kind); ++i) {
        optimizeExpr(*node.parameters[i]);
        if (kindOf(node.parameters[i]->kind) != ExprConstantKind)
            known = false;
    }
    if (known) {
        // Has to run before the children go and before value overwrites the function pointer in
        // the union.
        const double value = evaluateExpr(&node);
        freeExprChildren(node);
        node.kind = ExprConstantKind;
        node.value = value;
    }
}

// On failure the error position counts bytes from the start, at least 1.
std::unique_ptr<ExprNode> compileExpr(const QByteArray &text, const ExprVariable *variables, int count, int &error)
{
    // Checked before anything recurses.
    if (text.size() > maxExpressionLength) {
        error = maxExpressionLength + 1;
        return nullptr;
    }
    ExprParserState s;
    s.start = text.constData();
    s.next = s.start;
    s.end = s.start + text.size();
    s.lookup = variables;
    s.lookupLength = count;
    nextExprToken(s);
    auto root = parseExprList(s);
    // Leftover text is an error too: "2 3" stops on the second number, at position 3.
    if (s.type != TokenEnd) {
        error = int(s.next - s.start);
        // Happens when nothing was consumed, as with an empty text; 0 would read as success.
        if (error == 0)
            error = 1;
        return nullptr;
    }
    optimizeExpr(*root);
    error = 0;
    return root;
}

} // namespace

// The fraction is cut off, so 3.7 counts as 3 and gives 6. The range tests come first because
// converting a double outside the quint32 range is undefined.
double exprFactorial(double x)
{
    if (std::isnan(x) || x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x > 4294967295.0)
        return std::numeric_limits<double>::infinity();
    const quint32 n = quint32(x);
    quint32 result = 1;
    for (quint32 i = 1; i <= n; ++i) {
        // Tests before multiplying so that the product cannot wrap. 12! = 479001600 still fits; at
        // 13 the quotient is 8 and the result is infinity, which also ends the loop early for a
        // huge n.
        if (i > 4294967295u / result)
            return std::numeric_limits<double>::infinity();
        result *= i;
    }
    return double(result);
}

double exprCombinations(double n, double r)
{
    if (std::isnan(n) || std::isnan(r) || n < 0.0 || r < 0.0 || n < r)
        return std::numeric_limits<double>::quiet_NaN();
    if (n > 4294967295.0 || r > 4294967295.0)
        return std::numeric_limits<double>::infinity();
    const quint32 un = quint32(n);
    quint32 ur = quint32(r);
    // Choosing r or n - r items gives the same count, so the smaller one keeps the loop short.
    if (ur > un / 2)
        ur = un - ur;
    quint32 result = 1;
    for (quint32 i = 1; i <= ur; ++i) {
        if (result > 4294967295u / (un - ur + i))
            return std::numeric_limits<double>::infinity();
        result *= un - ur + i;
        // Divides without remainder, as the product of i consecutive numbers is a multiple of i!.
        // For n = 5, r = 3 the loop runs with ur = 2: 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10.
        result /= i;
    }
    return double(result);
}

// For 5 and 2 this is 10 * 2 = 20. Infinity in either factor gives infinity, and NaN from invalid
// arguments carries through.
double exprPermutations(double n, double r)
{
    return exprCombinations(n, r) * exprFactorial(r);
}

qint32 roundConfigResult(double x)
{
    // The range tests below are all false for NaN, which would then reach the integer conversion.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    if (x >= 0.0)
        return qint32(std::trunc(x + 0.5));
    // k lies below x by more than 0 and at most 1, so the second trunc sees a positive number and
    // rounds down. For -2.5, k is -3 and trunc(1.0) gives -2; for -2.6, trunc(0.9) gives -3.
    const double k = std::trunc(x - 1.0);
    return qint32(k + std::trunc(x - k + 0.5));
}

// Compiles the text anew on each call. "num/10" with 25 gives 2.5 and so 3; with -25 it gives -2.
qint32 evalConfigExpression(const QString &expression, qint32 value)
{
    double num = 0.0;
    const ExprVariable variables[] = {{"num", &num, nullptr, ExprVariableKind}};
    const QByteArray text = expression.toUtf8();
    int error = 0;
    const std::unique_ptr<ExprNode> root = compileExpr(text, variables, 1, error);
    if (!root) {
        std::printf("Parse error at %d\n", error);
        std::fflush(stdout);
        return 0;
    }
    // May follow the compilation because the tree holds the address of num and optimizeExpr never
    // folds a variable.
    num = value;
    return roundConfigResult(evaluateExpr(root.get()));
}
