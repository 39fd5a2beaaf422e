#!/usr/bin/env python3
"""Checks the coroutine rule of core/coroutines.h over the C++ tokens of every .h and .cpp under the folders
given (src/ by default): GCC 12 miscompiles a co_await in an operand of `?:`, `&&` or `||`, in a braced
initialiser, in the condition of an `if`, `while`, `for` or `switch` (an init-statement or a range-for's
range is a declaration and passes), and one whose awaited expression holds a `?:`. Prints file:line and the
construct of each such co_await and exits 1 when there is one.

Comments, string and character literals and preprocessor lines are dropped first, so line breaks and
comments inside an expression change nothing. A co_await belongs to the expression around it up to the
nearest statement, the parentheses of a statement, or a block: a lambda's body is a function of its own,
so a co_await there is judged within that body only."""
import pathlib
import re
import sys

PUNCTUATORS = sorted(
    """>>= <<= <=> ... -> ->* .* :: && || == != <= >= += -= *= /= %= &= |= ^= <<
    >> ++ -- { } ( ) [ ] ; : , ? . + - * / % ^ & | ~ ! = < > #""".split(),
    key=len, reverse=True)
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
LOGICAL = {"&&": "&&", "and": "&&", "||": "||", "or": "||"}
CONTROL_HEADS = {"if", "while", "for", "switch", "catch", "constexpr"}
POSTFIX = {"::", ".", "->", "<", ">", ">>", "!", "~", "*", "&", "template"}  # in an awaited expression
BLOCK_AFTER_WORD = {"else", "do", "try", "mutable", "noexcept", "override", "final", "const", "volatile",
                    "consteval"}
TYPE_HEADS = {"struct", "class", "union", "enum", "namespace"}
TYPE_PUNCTUATORS = {"::", "<", ">", ">>", ",", "*", "&", "&&", "..."}
EXPRESSION_WORDS = {"return", "co_return", "co_yield", "co_await", "throw", "and", "or", "not"}
STRING_PREFIX = re.compile(r"(u8|u|U|L)?(R)?$")
NUMBER = re.compile(r"\.?\d(?:[eEpP][+-]|'[0-9A-Za-z]|[0-9A-Za-z_.])*")
IDENT = re.compile(r"[A-Za-z_]\w*")


class Token:
    __slots__ = ("text", "line", "group")

    def __init__(self, text, line):
        self.text, self.line, self.group = text, line, None

    def __repr__(self):
        return f"{self.text}@{self.line}"


def _skip_quoted(text, i, quote):
    """Index just past the literal that opens with `quote` at i, escapes and line splices included."""
    i += 1
    while i < len(text) and text[i] != quote:
        i += 2 if text[i] == "\\" else 1
    return i + 1


def _skip_raw(text, i):
    """Index just past the raw string whose `"` is at i: R"delim( ... )delim"."""
    open_paren = text.index("(", i)
    closing = ")" + text[i + 1:open_paren] + '"'
    end = text.find(closing, open_paren + 1)
    return len(text) if end < 0 else end + len(closing)


def _skip_suffix(text, i):
    """Index just past a user-defined literal's suffix (`"..."sv`), which belongs to the literal."""
    suffix = IDENT.match(text, i)
    return suffix.end() if suffix else i


def tokens(text):
    """The C++ tokens of a source text with their lines: no comments, literals or preprocessor lines.
    A string or character literal stands as one token `""`, so it still separates what it separates."""
    out, i, line, n = [], 0, 1, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line, at_line_start, i = line + 1, True, i + 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "\\" and text.startswith("\n", i + 1):
            line, i = line + 1, i + 2
            continue
        start = i
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 2 if text.startswith("\\\n", i) else 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c == "#" and at_line_start:
            while i < n and text[i] != "\n":
                if text.startswith("/*", i):  # a comment may run past the directive's line
                    end = text.find("*/", i + 2)
                    i = n if end < 0 else end + 2
                else:
                    i += 2 if text[i] == "\\" else 1
        elif c in "\"'":
            i = _skip_suffix(text, _skip_quoted(text, i, c))
            out.append(Token('""', line))
        elif NUMBER.match(text, i):
            i = NUMBER.match(text, i).end()
            out.append(Token("0", line))
        elif IDENT.match(text, i):
            word = IDENT.match(text, i).group()
            i += len(word)
            prefix = STRING_PREFIX.match(word)
            if prefix and i < n and text[i] in "\"'":
                raw = prefix.group(2) and text[i] == '"'
                i = _skip_suffix(text, _skip_raw(text, i) if raw else _skip_quoted(text, i, text[i]))
                out.append(Token('""', line))
            else:
                out.append(Token(word, line))
        else:
            p = next((p for p in PUNCTUATORS if text.startswith(p, i)), c)
            i += len(p)
            out.append(Token(p, line))
        line += text.count("\n", start, i)
        at_line_start = False
    return out


class Group:
    """A bracketed part of the source: its opening token's kind and its items, tokens and groups."""
    __slots__ = ("open", "items", "parent", "index")

    def __init__(self, open_, parent, index):
        self.open, self.items, self.parent, self.index = open_, [], parent, index


CLOSING = {"(": ")", "[": "]", "{": "}"}


def tree(toks):
    """The tokens nested by their brackets. A stray or missing bracket (two branches of an #if opening
    one block each, say) is taken as it comes: the tree stays usable and the check stays conservative."""
    root = Group(None, None, None)
    current = root
    for t in toks:
        if t.text in CLOSING:
            g = Group(t.text, current, len(current.items))
            current.items.append(g)
            current = g
        elif current.open and t.text == CLOSING[current.open]:
            current = current.parent
        elif t.text in (")", "]", "}"):
            continue
        else:
            t.group = current
            current.items.append(t)
    return root


def word(item):
    return item.text if isinstance(item, Token) else None


def _before(items, k):
    return items[k - 1] if k > 0 else None


def _is_control_head(group):
    """A parenthesis that holds the condition of a statement, not an expression of its own."""
    prev = _before(group.parent.items, group.index)
    return word(prev) in CONTROL_HEADS


def _trailing_return_type(items, k):
    """Whether items[:k] ends `) -> type` or `] -> type`: the brace at k is then a lambda's body."""
    j = k - 1
    while j > 0 and word(items[j]) != "->":
        item = items[j]
        if isinstance(item, Group) and item.open != "(":
            return False
        if word(item) and not (IDENT.fullmatch(item.text) or item.text in TYPE_PUNCTUATORS):
            return False
        j -= 1
    return j > 0 and word(items[j]) == "->" and (isinstance(items[j - 1], Group) or
                                                  word(items[j - 1]) in BLOCK_AFTER_WORD)


def _statement_start(items, k):
    j = k
    while j > 0 and word(items[j - 1]) not in (";", ":") and not _is_block(items[j - 1]):
        j -= 1
    return j


def _is_block(item):
    return isinstance(item, Group) and item.open == "{" and not is_initialiser(item)


def is_initialiser(group):
    """Whether a brace opens a braced initialiser rather than a block (a body, a compound statement)."""
    parent, k = group.parent, group.index
    prev = _before(parent.items, k)
    if prev is None:  # first in its bracket: `f({...})`, `{{...}, ...}`, or a block opening a block
        if parent.open == "{":
            return is_initialiser(parent)
        return parent.open is not None
    if isinstance(prev, Group):
        if prev.open == "(":
            return word(_before(parent.items, prev.index)) == "decltype"
        if prev.open == "[":  # a lambda's captures, or an array declarator `a[] {...}`
            before = _before(parent.items, prev.index)
            return isinstance(before, Group) or (word(before) is not None and IDENT.fullmatch(before.text)
                                                 is not None and before.text not in EXPRESSION_WORDS)
        return False  # a block after a block: a compound statement of its own
    if prev.text in (";", ":") or prev.text in BLOCK_AFTER_WORD or _trailing_return_type(parent.items, k):
        return False
    head = [word(i) for i in parent.items[_statement_start(parent.items, k):k]]
    if parent.open in (None, "{") and "=" not in head and any(h in TYPE_HEADS for h in head):
        return False  # a class, enum or namespace body
    return True


def _binary_logical(items, j):
    """The operator an `&&`, `||`, `and` or `or` at items[j] stands for, or None for a reference."""
    op = LOGICAL.get(word(items[j]))
    if op != "&&":
        return op
    prev, nxt = _before(items, j), items[j + 1] if j + 1 < len(items) else None
    if prev is None or nxt is None or word(nxt) in (">", ",", "...", "="):
        return None  # `T&&` in a template argument, a cast or a parameter; a declared name's is split off
    return op


def _segment(group, k):
    """The bounds of the expression around items[k] at this level: after the last statement or list
    separator, assignment or range-for colon before it; up to the next separator after it."""
    items = group.items
    range_for = group.open == "(" and group.parent is not None and _is_control_head(group) and \
        word(_before(group.parent.items, group.index)) == "for"
    stops_left = {";", ","} | ASSIGNMENTS | ({":"} if range_for or group.open in (None, "{") else set())
    lo = k
    while lo > 0 and word(items[lo - 1]) not in stops_left:
        if isinstance(items[lo - 1], Group) and items[lo - 1].open == "(" and _is_control_head(items[lo - 1]):
            break
        lo -= 1
    if word(_before(items, lo)) == ":" and "?" in map(word, items[_statement_start(items, lo - 1):lo]):
        lo = _segment_start_before_ternary(items, lo)
    hi = k
    while hi + 1 < len(items) and word(items[hi + 1]) not in (";", ","):
        hi += 1
    return lo, hi


def _segment_start_before_ternary(items, lo):
    """A `:` closing a `?:` operand is no boundary: the expression goes on to the left of its `?`."""
    j = lo - 1
    while j > 0 and word(items[j - 1]) not in {";", ","} | ASSIGNMENTS:
        j -= 1
    return j


def _holds_ternary(item):
    """Whether a bracket holds a `?:` of its own expression, lambda bodies left out."""
    if not isinstance(item, Group):
        return word(item) == "?"
    return not _is_block(item) and any(_holds_ternary(i) for i in item.items)


def _awaited_holds_ternary(items, k):
    """Whether the expression awaited by the co_await at items[k] holds a `?:`: `co_await f(a ? b : c)`."""
    j = k + 1
    while j < len(items) and (isinstance(items[j], Group) or IDENT.fullmatch(items[j].text) or
                              items[j].text in POSTFIX):
        if _holds_ternary(items[j]):
            return True
        j += 1
    return False


def _statement_of(group):
    """The keyword whose parentheses these are: `if`, `while`, `for` or `switch`."""
    keyword = word(_before(group.parent.items, group.index))
    return "if" if keyword == "constexpr" else keyword


def _in_declaration(head, k):
    """Whether items[k] of a statement's parentheses lies in its init-statement (`if (auto n = ...; n)`) or
    a range-for's range: a declaration, which GCC 12 keeps, not a condition."""
    words = [word(i) for i in head.items]
    if ";" in words:
        return k < words.index(";")
    return _statement_of(head) == "for" and ":" in words[:k]


def construct_around(item):
    """The construct of the rule that the co_await token `item` lies in, or None."""
    group, k = item.group, item.group.items.index(item)
    if _awaited_holds_ternary(group.items, k):
        return "of an expression that holds a `?:`"
    while True:
        lo, hi = _segment(group, k)
        for j in range(lo, hi + 1):
            if word(group.items[j]) == "?":
                return "in an operand of `?:`"
            op = _binary_logical(group.items, j)
            if op:
                return f"in an operand of `{op}`"
        if group.open is None:
            return None
        if group.open == "{":
            return "in a braced initialiser" if is_initialiser(group) else None
        if group.open == "(" and _is_control_head(group):
            return None if _in_declaration(group, k) else f"in the condition of `{_statement_of(group)}`"
        group, k = group.parent, group.index


def violations(text):
    """[(line, construct)] for each co_await of the source text that breaks the rule."""
    toks = tokens(text)
    tree(toks)
    found = []
    for t in toks:
        if t.text == "co_await" and t.group is not None:
            construct = construct_around(t)
            if construct:
                found.append((t.line, construct))
    return found


def main(argv):
    root = pathlib.Path(__file__).resolve().parents[2]
    folders = [pathlib.Path(a) for a in argv[1:]] or [root / "src"]
    count = 0
    for folder in folders:
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            for line, construct in violations(path.read_text(encoding="utf-8")):
                print(f"{path}:{line}: co_await {construct}: await in a statement of its own, its operands "
                      "named first (core/coroutines.h)")
                count += 1
    print(f"coroutine rule: {count} co_await(s) where GCC 12 miscompiles them")
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
