// The macro language on its own: one small program per construct with its output, and wrong
// programs with the position of their error.
#include "ScriptFixture.h"

#include "macros/script/ScriptLexer.h"

namespace {

// One program and the exact text it must print. Name becomes the last part of the generated test
// name, so it has to be unique and usable as a test name. Output holds every Print result in
// order, each followed by a newline, and is empty when nothing is printed.
struct TProgramCase {
    const char* Name;
    const char* Source;
    const char* Output;
};

// Worked checks behind some rows. In Precedence, -2 * 3 + 10 div 3 mod 2 is -6 + ((10 div 3) mod
// 2) = -6 + 1 = -5. In NestedFunctions, Inner(4) reads Outer's k = 3, giving 12 + 1 = 13. In
// BreakAndContinue, the for loop skips even i and breaks at 9, printing 1357, and the repeat loop
// counts 3, 2, 1, 0, with continue at 1 still reaching the until test. In CaseWithRangesAndElse, i
// = 5 and i = 6 both take the else branch, whose two statements print big and then !.
const TProgramCase Programs[] = {
    {"EmptyProgram", "begin end.", ""},
    {"ProgramHeadingAndComments", "program P; // line\n{ block } (* other\nblock *)\nbegin Print('a') end.",
     "a\n"},
    {"Precedence",
     "begin Print(2 + 3 * 4); Print((2 + 3) * 4); Print(-2 * 3 + 10 div 3 mod 2); Print(7 / 2) end.",
     "14\n20\n-5\n3.5\n"},
    {"BooleanOperators",
     "var a: Boolean; begin a := not (1 > 2) and (3 <> 4); Print(a); Print(True xor True); Print((1 < 2) = "
     "True) end.",
     "True\nFalse\nTrue\n"},
    {"BitOperators",
     "begin Print(6 and 3); Print(6 or 3); Print(6 xor 3); Print(1 shl 4); Print(256 shr 4) end.",
     "2\n7\n5\n16\n16\n"},
    {"ShortCircuit",
     "var n: Integer; function Touch: Boolean; begin n := n + 1; Result := True end;\n"
     "begin if False and Touch then ; if True or Touch then ; Print(n) end.",
     "0\n"},
    {"Scoping",
     "var x: Integer;\nprocedure P; var x: Integer; begin x := 5; Print(x) end;\nbegin x := 1; P; Print(x) "
     "end.",
     "5\n1\n"},
    {"VarParameters",
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t end;\n"
     "var x, y: Integer; begin x := 1; y := 2; Swap(x, y); Print(IntToStr(x) + ',' + IntToStr(y)) end.",
     "2,1\n"},
    {"VarParameterOfArrayElement",
     "var a: array[1..3] of Integer; procedure Bump(var v: Integer); begin v := v + 10 end;\n"
     "begin Bump(a[2]); Inc(a[3], 5); Print(a[1] + a[2] + a[3]) end.",
     "15\n"},
    {"DefaultParameters",
     "function Add(a: Integer; b: Integer = 10; c: String = 'x'): String; begin Result := IntToStr(a + b) + "
     "c end;\n"
     "begin Print(Add(1)); Print(Add(1, 2)); Print(Add(1, 2, 'y')) end.",
     "11x\n3x\n3y\n"},
    {"NestedFunctions",
     "function Outer(n: Integer): Integer;\n  var k: Integer;\n  function Inner(m: Integer): Integer;\n"
     "  begin Result := m * k end;\nbegin k := 3; Result := Inner(n) + 1 end;\nbegin Print(Outer(4)) end.",
     "13\n"},
    {"RecursionAndFunctionNameResult",
     "function Fact(n: Integer): Int64; begin if n <= 1 then Fact := 1 else Fact := n * Fact(n - 1) end;\n"
     "begin Print(Fact(20)) end.",
     "2432902008176640000\n"},
    {"ExitWithAndWithoutValue",
     "function F(n: Integer): Integer; begin Result := 1; if n > 0 then Exit(n * 2); Result := -1 end;\n"
     "procedure P; begin Print('in'); Exit; Print('never') end;\nbegin Print(F(3)); Print(F(0)); P end.",
     "6\n-1\nin\n"},
    {"ForLoops",
     "var i, s: Integer; begin for i := 1 to 10 do s := s + i; Print(s); for i := 3 downto 1 do Print(i);\n"
     "for i := 5 to 1 do Print('never') end.",
     "55\n3\n2\n1\n"},
    {"BreakAndContinue",
     "var i: Integer; s: String; begin for i := 1 to 10 do begin if i mod 2 = 0 then continue; if i > 7 then "
     "break;"
     " s := s + IntToStr(i) end; Print(s);\n"
     "i := 0; while True do begin Inc(i); if i = 3 then break end; Print(i);\n"
     "repeat Dec(i); if i = 1 then continue until i <= 0; Print(i) end.",
     "1357\n3\n0\n"},
    {"CaseWithRangesAndElse",
     "var i: Integer; begin for i := 0 to 6 do case i of 0: Print('zero'); 1, 2: Print('small'); 3..4: "
     "Print('mid') else Print('big'); Print('!') end end.",
     "zero\nsmall\nsmall\nmid\nmid\nbig\n!\nbig\n!\n"},
    {"CaseOnStrings", "var s: String; begin s := 'b'; case s of 'a': Print(1); 'b': Print(2) end end.",
     "2\n"},
    {"TryExceptCatchesLibraryError",
     "var n: Integer; begin try n := StrToInt('abc'); Print('never') except Print('caught: ' + "
     "ExceptionMessage) end;"
     " Print('after') end.",
     "caught: 'abc' is not a valid integer value\nafter\n"},
    {"TryFinallyRunsOnError",
     "begin try try Print('body'); RaiseException('boom') finally Print('cleanup') end except"
     " Print(ExceptionMessage) end end.",
     "body\ncleanup\nboom\n"},
    {"RaiseAgain",
     "begin try try raise 'inner' except Print('first'); raise end except Print('second ' + "
     "ExceptionMessage) end end.",
     "first\nsecond inner\n"},
    {"Int64AndOverflowPromotion",
     "var a: Int64; i: Integer; begin a := 2147483647; a := a + 1; Print(a); Print(2147483647 + 1);\n"
     "i := 2147483647; i := i + 1; Print(i); Print($7FFFFFFFFFFFFFFF) end.",
     "2147483648\n2147483648\n-2147483648\n9223372036854775807\n"},
    {"DoubleArithmetic",
     "var d: Double; begin d := 1 / 3; Print(FloatToStr(d)); Print(0.1 + 0.2); Print(1.5e3); Print(2.5 * 2);"
     " Print(Round(2.5)); Print(Round(3.5)); Print(Trunc(-2.7)); Print(FloatToStr(1e20)); Print(1e-7) end.",
     "0.333333333333333\n0.3\n1500\n5\n2\n4\n-2\n1E20\n1E-7\n"},
    {"StringFunctions",
     "var s: String; begin s := 'Hello'; Print(Length(s)); Print(Copy(s, 2, 3)); Print(Pos('ll', s));"
     " Print(Uppercase(s) + Lowercase(s)); Delete(s, 1, 1); Print(s); Insert('J', s, 1); Print(s);"
     " Print(Trim('  x  ') + '|'); Print(CompareText('abc', 'ABC')); Print(Chr(65) + Chr(66)); "
     "Print(Ord('a')) end.",
     "5\nell\n3\nHELLOhello\nello\nJello\nx|\n0\nAB\n97\n"},
    {"StringLiteralsAndIndexing",
     "var s: String; begin s := 'it''s'#65#$42; Print(s); Print(s[3]); s[1] := 'I'; Print(s); "
     "Print(Length(''))"
     " end.",
     "it'sAB\n'\nIt'sAB\n0\n"},
    {"StringComparison", "begin Print('abc' < 'abd'); Print('a' = 'a'); Print('B' > 'a') end.",
     "True\nTrue\nFalse\n"},
    {"VariantConversions",
     "var v: Variant; i: Integer; begin v := '12'; Print(v + 3); v := 'ab'; Print(v + 'c'); v := 2.5;"
     " i := v; Print(i); v := True; Print(v); Print(IntToStr(7) + 'x'); v := Null; Print(v = Null) end.",
     "15\nabc\n2\nTrue\n7x\nTrue\n"},
    {"TypeCasts", "begin Print(Integer('42') + 1); Print(String(5) + '!'); Print(Double(1) / 4) end.",
     "43\n5!\n0.25\n"},
    {"StaticArrays",
     "var a: array[1..5] of Integer; i, s: Integer; m: array[0..1, 0..2] of String;\n"
     "begin for i := Low(a) to High(a) do a[i] := i * i; for i := 1 to 5 do s := s + a[i]; Print(s);"
     " m[1, 2] := 'x'; m[0][1] := 'y'; Print(m[1][2] + m[0, 1]); Print(Length(a)) end.",
     "55\nxy\n5\n"},
    {"OpenArrays",
     "var a: array of Integer; i: Integer;\nfunction Sum(v: array of Integer): Integer; var i: Integer;"
     " begin for i := 0 to High(v) do Result := Result + v[i] end;\n"
     "begin SetLength(a, 4); for i := 0 to 3 do a[i] := i + 1; Print(Sum(a)); Print(Sum([10, 20])); "
     "Print(Length(a))"
     " end.",
     "10\n30\n4\n"},
    {"ArrayValueSemantics",
     "var a, b: array[0..1] of Integer; begin a[0] := 1; b := a; b[0] := 2; Print(a[0]) end.", "1\n"},
    {"SetMembership",
     "var i: Integer; s: String; begin for i := 1 to 9 do if i in [2, 4..6, 9] then s := s + IntToStr(i); "
     "Print(s);"
     " Print('b' in ['a', 'b']) end.",
     "24569\nTrue\n"},
    {"ConstantsAndFolding",
     "const N = 3 * 4; Name = 'k' + 'x'; F: Double = 2; begin Print(N); Print(Name); Print(F / 4) end.",
     "12\nkx\n0.5\n"},
    {"CaseInsensitiveNames", "VAR Count: INTEGER; BEGIN count := 2; COUNT := Count + 1; print(cOuNt) END.",
     "3\n"},
    {"Format",
     "begin Print(Format('%d-%s-%.2f-%5d|%-4s|%x', [42, 'ab', 3.14159, 7, 'z', 255])); "
     "Print(FormatFloat('0.00', 2.5));"
     " Print(FormatFloat('#,##0.0', 1234567.89)) end.",
     "42-ab-3.14-    7|z   |FF\n2.50\n1,234,567.9\n"},
    {"IncDecWithSteps", "var i: Integer; begin Inc(i); Inc(i, 10); Dec(i, 3); Dec(i); Print(i) end.", "7\n"},
    {"ValidNumbers",
     "begin Print(ValidInt('12')); Print(ValidInt('1.5')); Print(ValidFloat('1.5')); Print(ValidFloat('x')) "
     "end.",
     "True\nFalse\nTrue\nFalse\n"},
    {"MathFunctions",
     "begin Print(Sqrt(16)); Print(Abs(-2.5)); Print(Int(3.7)); Print(Frac(1.25)); Print(Round(Pi * 100));"
     " Print(Round(Exp(Ln(10)))) end.",
     "4\n2.5\n3\n0.25\n314\n10\n"},
    {"IntToStrKeepsSixtyFourBits",
     "var a: Int64; begin a := 3000000000; Print(IntToStr(a)); Print(IntToStr(-9223372036854775807 - 1));"
     " Print(IntToStr(3000000000)) end.",
     "3000000000\n-9223372036854775808\n3000000000\n"},
    {"ForwardDeclarations",
     "function IsOdd(n: Integer): Boolean; forward;\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1) "
     "end;\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1) "
     "end;\n"
     "procedure Later(s: String); forward;\nprocedure Now; begin Later('x') end;\n"
     "procedure Later; begin Print('later ' + s) end;\n"
     "begin Print(IsEven(10)); Print(IsOdd(7)); Print(IsEven(3)); Now end.",
     "True\nTrue\nFalse\nlater x\n"},
    {"TypedConstantArrays",
     "const Primes: array[1..4] of Integer = (2, 3, 5, 7);\n"
     "  Names: array[0..1] of String = ('a', 'b' + 'c');\n"
     "  Grid: array[0..1, 0..2] of Integer = ((1, 2, 3), (4, 5, 6));\n"
     "var i, s: Integer; begin for i := Low(Primes) to High(Primes) do s := s + Primes[i]; Print(s);"
     " Print(Names[1]); Print(Grid[1, 2] * 10 + Grid[0][1]) end.",
     "17\nbc\n62\n"},
    {"OnExceptionHandlers",
     "var n: Integer; begin try n := StrToInt('x') except on E: Exception do Print('caught ' + E.Message) "
     "end;"
     " try raise 'plain' except on Exception do Print(ExceptionMessage); end;"
     " try try raise 'inner' except on E: Exception do raise end except on X: Exception do"
     " Print('again ' + X.Message) end end.",
     "caught 'x' is not a valid integer value\nplain\nagain inner\n"},
    {"EnumeratedTypes",
     "type TState = (stIdle, stRunning, stDone);\nvar s: TState; i: Integer;\n"
     "begin s := stRunning; Print(s); case s of stIdle: Print('idle'); stRunning: Print('running') end;"
     " for s := stIdle to stDone do i := i + 1; Print(i); Print(stDone > stIdle) end.",
     "1\nrunning\n3\nTrue\n"},
    {"RecordTypes",
     "type TPoint = record X, Y: Integer; Name: String end;\n  TLine = record A, B: TPoint end;\n"
     "var p, q: TPoint; l: TLine; pts: array[1..2] of TPoint;\n"
     "procedure Move(var AP: TPoint; d: Integer); begin AP.X := AP.X + d end;\n"
     "function Len(const L: TLine): Integer; begin Result := L.B.X - L.A.X end;\n"
     "begin p.X := 1; p.Y := 2; p.Name := 'p'; q := p; q.X := 10; Print(p.X); Move(p, 5); Print(p.X);"
     " l.A := p; l.B := q; Print(Len(l)); pts[2].Y := 7; Inc(pts[2].Y); Print(pts[2].Y + pts[1].Y);"
     " Print(l.A.Name + q.Name) end.",
     "1\n6\n4\n8\npp\n"},
    {"RandomIsRepeatableAndRanged",
     "var a, b: Double; i, n: Integer; ok: Boolean; begin Randomize; a := Random; Randomize; b := Random;"
     " Print(a <> b); ok := True; for i := 1 to 300 do begin n := Random(6); if (n < 0) or (n > 5) then"
     " ok := False end; Print(ok) end.",
     "True\nTrue\n"},
    {"RandomInRange",
     "var i: Integer; ok: Boolean; d: Double; begin ok := True; for i := 1 to 200 do begin d := Random;"
     " if (d < 0) or (d >= 1) then ok := False end; Print(ok) end.",
     "True\n"},
};

// Parameterised over Programs. It holds no state of its own, and each case makes its own
// TScriptFixture in the test body.
class LanguageProgram : public ::testing::TestWithParam<TProgramCase> {};

// A case passes only if the run succeeds and prints exactly Output. Example, RecordTypes: q := p
// copies the record, so p.X stays 1. Move(p, 5) then makes it 6, and Len(l) is q.X - p.X = 10 - 6
// = 4. pts[2].Y goes from 7 to 8 while pts[1].Y is still 0, so that line prints 8.
TEST_P(LanguageProgram, PrintsItsOutput) {
    TScriptFixture F;
    TScriptRun R = F.Run(GetParam().Source);
    // EXPECT rather than ASSERT: on failure the report shows the position and the error, and the
    // next check still shows what was printed up to that point.
    EXPECT_TRUE(R.Ok) << R.Pos << " " << R.Error;
    // The comparison is exact. In Int64AndOverflowPromotion, the Integer variable i wraps from
    // 2147483647 + 1 to -2147483648, while the literal sum 2147483647 + 1 prints as 2147483648. In
    // DoubleArithmetic, Round(2.5) gives 2 but Round(3.5) gives 4.
    EXPECT_EQ(R.Output, GetParam().Output);
}

// Each row's Name becomes the last part of the test name, for example
// Constructs/LanguageProgram.PrintsItsOutput/Precedence. gtest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Constructs, LanguageProgram, ::testing::ValuesIn(Programs),
                         [](const auto& I) { return std::string(I.param.Name); });

// Pos is "line:column", both counted from 1: in UnterminatedComment the '{' of "begin { never
// closed" is the seventh character, hence "1:7". A null Source makes the test build the program
// itself, and a null Pos only requires some non-empty position.
struct TWrongCase {
    const char* Name;
    const char* Source;
    const char* Error;
    const char* Pos;
};

// Positions point at the token that breaks the rule, not at the end of the line before it.
// MissingSemicolon reports 3:3, where the second Print begins, and MissingDot reports 1:10, just
// past the nine characters of "begin end". ConstantDivisionByZero fails while compiling because
// both operands of div are constants; a divisor held in a variable is left to run time in
// RuntimeErrors.
const TWrongCase WrongPrograms[] = {
    {"MissingSemicolon", "begin\n  Print(1)\n  Print(2)\nend.", "';' expected", "3:3"},
    {"UndeclaredIdentifier", "var a: Integer;\nbegin\n  a := bb + 1\nend.", "Undeclared identifier: 'bb'",
     "3:8"},
    {"UnterminatedString", "begin\n  Print('abc);\nend.", "Unterminated string", "2:9"},
    {"UnterminatedComment", "begin { never closed\nend.", "Unterminated comment", "1:7"},
    {"InvalidCharacter", "begin\n  Print(1 @ 2)\nend.", "Invalid character: '@'", "2:11"},
    {"MissingEnd", "begin\n  Print(1);\n", "'end' expected", "3:1"},
    {"MissingDot", "begin end", "'.' expected", "1:10"},
    {"NotEnoughParameters", "begin\n  Print(Copy('abc', 1))\nend.", "Not enough actual parameters", "2:9"},
    {"TooManyParameters", "begin\n  Print(Chr(65, 66))\nend.", "Too many actual parameters", "2:17"},
    {"VarParameterNeedsVariable", "begin\n  Inc(3)\nend.", "Variable required", "2:7"},
    {"BreakOutsideLoop", "begin\n  break\nend.", "BREAK or CONTINUE outside of loop", "2:3"},
    {"AssignToConstant", "const C = 1;\nbegin\n  C := 2\nend.", "Left side cannot be assigned to", "3:3"},
    {"UnknownType", "var x: Integr;\nbegin end.", "Unknown type: 'Integr'", "1:8"},
    {"Redeclared", "var x: Integer;\n    x: String;\nbegin end.", "Identifier redeclared: 'x'", "2:5"},
    {"ConstantDivisionByZero", "begin\n  Print(1 div 0)\nend.", "Division by zero", "2:11"},
    {"ExpressionExpected", "begin\n  Print(1 + )\nend.", "Expression expected but ')' found", "2:13"},
    {"ThenExpected", "begin\n  if 1 < 2 Print(1)\nend.", "'then' expected", "2:12"},
    {"ExpressionAsStatement", "begin\n  1 + 2\nend.", "Statement expected but number found", "2:3"},
    {"BadNumber", "begin\n  Print(12abc)\nend.", "Invalid number", "2:9"},
    {"UnknownMember", "var x: Integer;\nbegin\n  x.Foo\nend.", "Object expected before '.'", "3:5"},
    {"NestingTooDeep", nullptr, "Nesting too deep", nullptr},
    {"UnsatisfiedForward", "procedure P; forward;\nbegin P end.", "Unsatisfied forward declaration: 'P'",
     "1:11"},
    {"ForwardHeadingDiffers",
     "procedure P(a: Integer); forward;\nprocedure P(a: String); begin end;\nbegin end.",
     "Declaration of 'P' differs from previous declaration", "2:11"},
    {"ConstantArrayTooShort", "const A: array[1..3] of Integer = (1, 2);\nbegin end.",
     "Number of elements differs from declaration", "1:35"},
    {"ConstantArrayIsConstant", "const A: array[1..2] of Integer = (1, 2);\nbegin\n  A[1] := 3\nend.",
     "Left side cannot be assigned to", "3:3"},
    {"UnknownRecordField", "type TRec = record X: Integer end;\nvar t: TRec;\nbegin\n  t.Z := 1\nend.",
     "Unknown member: 'Z'", "4:5"},
    {"OnNeedsAnExceptionClass", "begin\n  try except on E: Integer do ; end\nend.",
     "Exception class expected: 'Integer'", "2:20"},
    {"LongIndexChain", nullptr, "Nesting too deep", nullptr},
};

class WrongProgram : public ::testing::TestWithParam<TWrongCase> {};

// Only compiles: Compile must return false with the row's exact message, so nothing in these
// programs ever runs.
TEST_P(WrongProgram, ReportsErrorAndPosition) {
    TScriptFixture F;
    std::string Source;
    if (GetParam().Source) {
        Source = GetParam().Source;
    } else if (std::string(GetParam().Name) == "LongIndexChain") {
        Source = "var v: Variant;\nbegin\n  v := v";
        for (int I = 0; I < 50000; ++I)
            Source += "[0]";
        Source += "\nend.";
    } else {
        // Every other null-Source row, that is NestingTooDeep, gets 500 nested parentheses around
        // 1 inside Print.
        Source = "begin Print(" + std::string(500, '(') + "1" + std::string(500, ')') + ") end.";
    }
    // Sets the text on the fixture's script and compiles it directly instead of going through
    // F.Run, so the error is read from ErrorMsg and ErrorPos.
    F.Script().SetLines(Source);
    EXPECT_FALSE(F.Script().Compile());
    EXPECT_EQ(F.Script().ErrorMsg(), GetParam().Error);
    // The generated sources give no fixed position, so for them only the presence of a position is
    // checked.
    if (GetParam().Pos)
        EXPECT_EQ(F.Script().ErrorPos(), GetParam().Pos);
    else
        EXPECT_FALSE(F.Script().ErrorPos().empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, WrongProgram, ::testing::ValuesIn(WrongPrograms),
                         [](const auto& I) { return std::string(I.param.Name); });

// Like TWrongCase, plus Output: the text printed before the error stopped the run. An example is
// "x\n" in DivisionByZero, where the first Print runs and the second one fails.
struct TRuntimeCase {
    const char* Name;
    const char* Source;
    const char* Output;
    const char* Error;
    const char* Pos;
};

const TRuntimeCase RuntimeErrors[] = {
    {"DivisionByZero", "var a: Integer;\nbegin\n  Print('x');\n  Print(10 div a)\nend.", "x\n",
     "Division by zero", "4:12"},
    {"IndexOutOfBounds", "var a: array[1..3] of Integer;\nbegin\n  a[4] := 1\nend.", "",
     "Index out of bounds: 4", "3:4"},
    {"StringIndex", "var s: String;\nbegin\n  s := 'ab';\n  Print(s[3])\nend.", "", "Index out of bounds: 3",
     "4:10"},
    {"BadConversion", "var i: Integer;\nbegin\n  i := StrToInt('x1')\nend.", "",
     "'x1' is not a valid integer value", "3:8"},
    {"VariantConversion", "var i: Integer; v: Variant;\nbegin\n  v := 'abc';\n  i := v\nend.", "",
     "Could not convert variant of type (String) into type (Integer)", "4:3"},
    {"LibraryErrorInRoutine", "procedure P;\nbegin\n  RaiseException('mine')\nend;\nbegin\n  P\nend.", "",
     "mine", "3:3"},
    {"StackOverflow", "procedure P; begin P end;\nbegin\n  P\nend.", "", "Stack overflow", "1:20"},
    {"StepLimit", "begin\n  while True do ;\nend.", "", "Statement limit reached", "2:17"},
};

class RuntimeError : public ::testing::TestWithParam<TRuntimeCase> {};

// Errors stop the run by themselves. R.Ok is false, but TerminatedByUser must stay false, which
// separates these cases from a Terminate call.
TEST_P(RuntimeError, StopsWithErrorAndPosition) {
    TScriptFixture F;
    // 10'000 is the statement budget. StepLimit depends on it to stop "while True do ;" with
    // "Statement limit reached".
    TScriptRun R = F.Run(GetParam().Source, 10'000);
    EXPECT_FALSE(R.Ok);
    EXPECT_FALSE(F.Script().TerminatedByUser());
    EXPECT_EQ(R.Output, GetParam().Output);
    EXPECT_EQ(R.Error, GetParam().Error);
    EXPECT_EQ(R.Pos, GetParam().Pos);
}

INSTANTIATE_TEST_SUITE_P(Errors, RuntimeError, ::testing::ValuesIn(RuntimeErrors),
                         [](const auto& I) { return std::string(I.param.Name); });

// OnRunLine gets each statement's position as it is reached. The for statement at 3:3 comes once,
// and its body at 4:5 once per pass (i = 1 and 2). The lone ';' at 5:3 counts as an empty
// statement, and the closing end comes at 6:1.
TEST(Language, OnRunLineSeesEveryStatementInOrder) {
    TScriptFixture F;
    std::vector<std::string> Lines;
    F.Script().OnRunLine = [&](const TScriptPos& P) { Lines.push_back(P.ToString()); };
    TScriptRun R = F.Run("var i: Integer;\nbegin\n  for i := 1 to 2 do\n    Print(i);\n  ;\nend.");
    // ASSERT, because a failed run would make the position list meaningless.
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_EQ(Lines, (std::vector<std::string>{"3:3", "4:5", "4:5", "5:3", "6:1"}));
}

// OnRunLine calls Terminate on the 50th statement. Passing 0 instead of a budget lets the endless
// loop run until then.
TEST(Language, TerminateStopsBeforeTheNextStatementAndIsNotCaught) {
    TScriptFixture F;
    int Count = 0;
    F.Script().OnRunLine = [&](const TScriptPos&) {
        if (++Count == 50) F.Script().Terminate();
    };
    // The try/except around Print would catch an ordinary error. The checks below require that
    // termination bypasses it, leaves "caught" out of the output and sets no error text.
    TScriptRun R = F.Run("begin while True do try Print(1) except Print('caught') end end.", 0);
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(F.Script().TerminatedByUser());
    EXPECT_EQ(R.Output.find("caught"), std::string::npos);
    EXPECT_TRUE(R.Error.empty());
}

// One fixture runs all nine sources in turn, so each run must also leave it usable for the next.
// Every source must return with the expected Ok, and a failing one must carry an error text. The
// inputs include 100 000 unmatched '(', 3000 '[', 5000 unclosed '{', the bytes 0, 0xFF and 1, a
// 300-character identifier and broken headings.
TEST(Language, HostileSourcesFailCleanly) {
    TScriptFixture F;
    const std::pair<std::string, bool> Sources[] = {
        {std::string(100000, '('), false},
        {std::string("begin ") + std::string(3000, '[') + " end.", false},
        {std::string(5000, '{'), false},
        {"begin " + std::string(20000, ';') + " end.", true}, // 20001 empty statements are fine
        {std::string("\0\xff\x01", 3), false},
        {"begin if if if end.", false},
        {std::string(300, 'x') + " := 1", false},
        {"function F(: Integer; begin end.", false},
        {"begin while True do ; end.", false}, // the statement budget ends it
    };
    for (const auto& [Source, Ok] : Sources) {
        TScriptRun R = F.Run(Source, 100000);
        // Only the first 40 characters go into the report, since the sources run up to 100 000
        // characters.
        EXPECT_EQ(R.Ok, Ok) << Source.substr(0, 40);
        if (!Ok) {
            EXPECT_FALSE(R.Error.empty()) << Source.substr(0, 40);
        }
    }
}

// A library script registers a base class with a property, a derived class with a method, an
// object and a constant. A second script with the library as parent uses them, with names in any
// letter case. Trace: Value := Ten gives 10, Add with its default adds 1 to make 11, add(5) makes
// 16, and doubling gives 32.
TEST(Language, RegisteredClassesObjectsAndConstants) {
    // The getter, the setter and the method static_cast the object to TCounter, which matches
    // because the only object registered is a TCounter.
    struct TCounter : TScriptObject {
        int Value = 0;
    };
    TScript Lib;
    // Value is declared on TBase, while Counter is registered as a TCounter. Reading and writing
    // Value through Counter therefore checks that members are inherited through the base named in
    // AddClass.
    TScriptClass& Base = Lib.AddClass("TBase", "");
    Base.AddProperty(
        "Value", "Integer",
        [](TScriptObject& O) { return TScriptValue(int32_t(static_cast<TCounter&>(O).Value)); },
        [](TScriptObject& O, const TScriptValue& V) { static_cast<TCounter&>(O).Value = V.AsInteger(); });
    TScriptClass& Derived = Lib.AddClass("TCounter", "TBase");
    // The heading is parsed like script source. Counter.Add with no argument gets N = 1 from the
    // default, and C.Args[0] holds N.
    Derived.AddMethod("procedure Add(N: Integer = 1)", [](TScriptCall& C) {
        static_cast<TCounter*>(C.Instance)->Value += C.Args[0].AsInteger();
        return TScriptValue();
    });
    // The library shares ownership, and the test keeps its pointer to read Value after the run.
    auto Counter = std::make_shared<TCounter>();
    Lib.AddObject("Counter", Counter, "TCounter");
    Lib.AddConst("Ten", "Integer", TScriptValue(int32_t(10)));
    // Lib is declared before S, so it outlives the script that points at it as parent.
    TScript S;
    S.SetParent(&Lib);
    S.SetLines(
        "begin counter.Value := Ten; Counter.Add; COUNTER.add(5); Counter.Value := Counter.Value * 2 end.");
    ASSERT_TRUE(S.Execute()) << S.ErrorPos() << " " << S.ErrorMsg();
    EXPECT_EQ(Counter->Value, 32);
    // Compiling only: an unknown member of a registered class fails at 1:15, the first letter of
    // Missing.
    S.SetLines("begin Counter.Missing end.");
    EXPECT_FALSE(S.Compile());
    EXPECT_EQ(S.ErrorMsg(), "Unknown member: 'Missing'");
    EXPECT_EQ(S.ErrorPos(), "1:15");
}

// A long left-associative chain is one flat node: it compiles, runs and is freed without
// recursion, also when the branch that holds it never runs.
TEST(Language, LongOperatorChainsRunAndFree) {
    TScriptFixture F;
    // Each chain below has Terms operands, so Sum with x = 3 prints 3 × 100 000 = 300 000.
    const int Terms = 100000;
    std::string Sum = "x", Mixed = "x", Product = "x", Logic = "b";
    for (int I = 1; I < Terms; ++I) {
        Sum += "+x";
        Mixed += I % 2 ? "+x" : "-x";
        // Repeating div 1 keeps 3, and repeating and b stays True; each still forms a chain of 99
        // 999 operators.
        Product += " div 1";
        Logic += " and b";
    }
    // All four chains and the second copy of Sum go into one program, so compiling it handles
    // about 500 000 operators in one source.
    TScriptRun R = F.Run("var x, y: Int64; b: Boolean;\nbegin x := 3; b := True; y := " + Sum +
                         "; Print(y); y := " + Mixed + "; Print(y); Print(" + Product + "); Print(" + Logic +
                         "); if False then y := " + Sum + " end.");
    ASSERT_TRUE(R.Ok) << R.Pos << " " << R.Error;
    // 50 000 additions and 49 999 subtractions of 3 after the first 3.
    EXPECT_EQ(R.Output, std::to_string(3LL * Terms) + "\n6\n3\nTrue\n");
    // The chain of a failing operator reports that operator's position.
    R = F.Run("var x: Integer;\nbegin\n  x := 1 + x + x div x\nend.");
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Error, "Division by zero");
    // x is never assigned and so is 0. In "  x := 1 + x + x div x", column 18 is the div, so the
    // error is placed on that operator rather than at the start of the chain.
    EXPECT_EQ(R.Pos, "3:18");
}

} // namespace
