#!/usr/bin/env python3
"""The coroutine rule's checker on snippets: each form GCC 12 miscompiles is caught at its co_await's line,
through line breaks, comments and literals; each safe form passes."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import coroutine_rule  # noqa: E402

TERNARY, AND, OR = "in an operand of `?:`", "in an operand of `&&`", "in an operand of `||`"
BRACED, AWAITED = "in a braced initialiser", "of an expression that holds a `?:`"
IF, WHILE, FOR, SWITCH = (f"in the condition of `{s}`" for s in ("if", "while", "for", "switch"))

# (snippet, construct); the co_await that breaks the rule is on the snippet's last line.
CAUGHT = [
    ("auto x = ready ? cached :\n  co_await fetch();", TERNARY),
    ("auto x = ready ?\n  co_await fetch() : cached;", TERNARY),
    ("x = (cond ? f(\n  co_await fetch()) : g());", TERNARY),
    ("co_return failed ? Reply{} :\n  co_await fetch();", TERNARY),
    ("bool ok = keepAlive && /* drained\n   first */\n  co_await drainBody(x);", AND),
    ("if (!(keepAlive &&\n  co_await drainBody(x))) break;", AND),
    ("while (open && // still reading\n  co_await readMore()) {}", AND),
    ("ok = open and\n  co_await readMore();", AND),
    ("if (x) ok = a && f(g(\n  co_await h()));", AND),
    ("ok = std::pair{a, [&] { return 1; }} &&\n  co_await h();", AND),
    ("ok = '\\'' && \"a\\\n\" &&\n  co_await h();", AND),
    ("done = cancelled ||\n  co_await finished();", OR),
    ("co_await finished() || cancelled;", OR),
    ("co_return EchoAttempt{true,\n  co_await exchange(echo)};", BRACED),
    ("return {\n  co_await fetch()};", BRACED),
    ("Reply r = {200,\n  co_await body()};", BRACED),
    ("Reply r{200, /* } */\n  co_await body()};", BRACED),
    ("send(Reply{200,\n  co_await body()});", BRACED),
    ("send({\n  co_await body()});", BRACED),
    ("auto v = std::vector<std::string>{\n  co_await body()};", BRACED),
    ("Options o{.deep = true,\n  .body = co_await body()};", BRACED),
    ("auto t = std::tuple{1, {2,\n  co_await body()}};", BRACED),
    ("auto m = Headers{{\"Allow\",\n  co_await methods()}};", BRACED),
    ("int counts[]{\n  co_await count()};", BRACED),
    ("auto x = p->size() + T{\n  co_await body()};", BRACED),
    ("auto devices =\n  co_await scanCIDR(r.cancel ? r.cancel : CancelToken::make(), cidr);", AWAITED),
    ("auto x = f(\n  co_await (ready ? a() : b()));", AWAITED),
    ("auto x =\n  co_await std::move(g(h(ready ? a : b))).value;", AWAITED),
    ("if (! // not written\n  co_await writeReply(s)) ok = a && b;", IF),
    ("if constexpr (\n  co_await ready()) {}", IF),
    ("if (auto n = count(); n >\n  co_await limit()) {}", IF),
    ("while (!(\n  co_await more()).ok()) {}", WHILE),
    ("do { n++; } while (!\n  co_await more());", WHILE),
    ("for (; !\n  co_await more();) {}", FOR),
    ("switch (\n  co_await kind()) { case 1: break; }", SWITCH),
]

KEPT = {
    "a statement of its own": "auto status = co_await exchange(echo);\nco_return EchoAttempt{true, status};",
    "named first, assigned under an if": "bool goOn = keepAlive;\nif (goOn) goOn = co_await drainBody(x);",
    "awaited before the if": "const bool written = co_await writeReply(s);\nif (!written) break;",
    "awaited in the body of an if or a loop": "if (ok) co_await a();\nwhile (!done()) co_await a();",
    "a conditional in the if's condition only": "if (a && b || c ? d : e) co_await close(s);",
    "a conditional in another statement": "x = a ? b : c; y = p && q;\nco_await close(s);",
    "a conditional after the awaited expression's end": "x = y + (co_await body()).size(), z = a ? b : c;",
    "a conditional in a lambda's body in the awaited call":
        "co_await runOnPool(p, [&] { return a ? b : c; });",
    "a reference declaration": "auto&& [ec, n] = co_await read(s);",
    "an init-statement and a range-for's range":
        "if (auto n = co_await count(); n > 0) {}\nfor (int i = co_await first(); i < 9; ++i) {}\n"
        "for (auto&& r : co_await rows()) {}",
    "a cast to an rvalue reference": "auto x = static_cast<Reply&&>(co_await body());",
    "a coroutine lambda's body in a braced initialiser":
        "auto h = Handler{[&]() -> awaitable<void> {\n  co_await close(s);\n}};",
    "a lambda's body in a conditional operand": "auto f = ok && [&]() mutable { return g(co_await h()); };",
    "a lambda with captures only, in a braced initialiser": "auto w = Work{[x] { co_await x.run(); }};",
    "a block in a block": "{\n  { co_await a(); }\n}",
    "a block under if, and a case label": "switch (k) {\ncase 1: { co_await a(); break; }\n}",
    "constructs in a comment": "// ok ? co_await a : b; T{co_await a};\n/* if (co_await b) */ co_await c;",
    "constructs in strings": 'log("{ ok && co_await a }", \'{\', R"x(") ? { co_await ")x");\nco_await a;',
    "a digit separator": "auto n = 1'000'000;\nco_await wait(n);",
    "a preprocessor line": "#define BOTH(a, b) ((a) && co_await (b))\nco_await wait(n);",
}


def checked(snippet):
    return coroutine_rule.violations("awaitable<void> f() {\n" + snippet + "\n}\n")


class CoroutineRule(unittest.TestCase):
    def test_each_construct_is_caught_at_its_line(self):
        for snippet, construct in CAUGHT:
            with self.subTest(snippet=snippet):
                self.assertEqual(checked(snippet), [(2 + snippet.count("\n"), construct)])

    def test_safe_forms_pass(self):
        for name, snippet in KEPT.items():
            with self.subTest(name):
                self.assertEqual(checked(snippet), [])

    def test_a_folder_with_a_break_fails_and_names_the_place(self):
        with tempfile.TemporaryDirectory() as folder:
            script = pathlib.Path(coroutine_rule.__file__)
            pathlib.Path(folder, "good.cpp").write_text("awaitable<void> f() { co_await g(); }\n")
            clean = subprocess.run([sys.executable, script, folder], capture_output=True, text=True)
            self.assertEqual(clean.returncode, 0, clean.stdout)
            bad = pathlib.Path(folder, "sub", "bad.h")
            bad.parent.mkdir()
            bad.write_text("awaitable<int> f() {\n  co_return ok ? 1 : co_await g();\n}\n")
            broken = subprocess.run([sys.executable, script, folder], capture_output=True, text=True)
            self.assertEqual(broken.returncode, 1)
            self.assertIn(f"{bad}:2: co_await {TERNARY}", broken.stdout)


if __name__ == "__main__":
    unittest.main()
