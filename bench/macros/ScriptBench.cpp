// The macro interpreter without the runtime's millisecond per statement: statements per second
// of a tight loop, and the compile time of a 5000-line macro.
#include "macros/SystemLib.h"
#include "macros/script/Script.h"

#include <benchmark/benchmark.h>

namespace {

// Each pass of the loop runs 3 statements (the compound around them counts none), plus the for
// statement once per run: 300 001 per run.
const char* LoopSource = "var i, s: Integer; d: Double; t: String;\n"
                         "begin\n"
                         "  for i := 1 to 100000 do begin\n"
                         "    s := s + i mod 7;\n"
                         "    d := d + i / 3;\n"
                         "    if s > 1000000 then s := 0\n"
                         "  end\n"
                         "end.";

// The loop macro is compiled once, outside the timed loop; each iteration runs the whole macro and
// adds the interpreter's step count for that run, 300 001 for LoopSource, so Statements holds the
// total over all iterations.
void BM_StatementsPerSecond(benchmark::State& AState) {
    TScript Library;
    TKordavexMacrosSystemLib System(Library);
    TScript Script;
    // Script is given Library as its parent, the script the system library object was constructed
    // with; locals are destroyed in reverse order, so Script goes before System, and System before
    // Library.
    Script.SetParent(&Library);
    Script.SetLines(LoopSource);
    // A failed compile marks the run as skipped, with the interpreter's message.
    if (!Script.Compile()) AState.SkipWithError(Script.ErrorMsg().c_str());
    int64_t Statements = 0;
    for (auto _ : AState) {
        if (!Script.Execute()) AState.SkipWithError(Script.ErrorMsg().c_str());
        Statements += Script.StepsDone();
    }
    // kIsRate divides the total by the run's time: 300 001 statements per run at 3 runs per second
    // would read about 900 000 statements/s.
    AState.counters["statements/s"] = benchmark::Counter(double(Statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatementsPerSecond)->Unit(benchmark::kMillisecond);

// A library call per statement (what macros mostly do).
void BM_LibraryCallsPerSecond(benchmark::State& AState) {
    TScript Library;
    TKordavexMacrosSystemLib System(Library);
    TScript Script;
    Script.SetParent(&Library);
    // One statement per pass, a Copy of an IntToStr result, plus the for statement once per run.
    Script.SetLines("var i: Integer; s: String;\nbegin\n  for i := 1 to 100000 do\n"
                    "    s := Copy(IntToStr(i), 1, 3)\nend.");
    if (!Script.Compile()) AState.SkipWithError(Script.ErrorMsg().c_str());
    int64_t Statements = 0;
    for (auto _ : AState) {
        if (!Script.Execute()) AState.SkipWithError(Script.ErrorMsg().c_str());
        Statements += Script.StepsDone();
    }
    AState.counters["statements/s"] = benchmark::Counter(double(Statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryCallsPerSecond)->Unit(benchmark::kMillisecond);

// 5000 lines: procedures with locals, loops, cases and library calls.
std::string LongMacro() {
    // Each procedure adds 19 newlines, since its last line is followed by a blank one. So 250 of
    // them, the header line, begin, 250 calls and end. give 5003.
    std::string S = "var Total: Integer; Names: array[0..9] of String;\n";
    for (int P = 0; P < 250; ++P) {
        std::string N = std::to_string(P);
        // Limit defaults to 10, so the calls in the main block pass only Total.
        S += "procedure Step" + N + "(var Acc: Integer; Limit: Integer = 10);\n"
             "var i, k: Integer; t: String;\n"
             "begin\n"
             "  for i := 1 to Limit do begin\n"
             "    k := i * " + N + " mod 13;\n"
             "    case k of\n"
             "      0: Acc := Acc + 1;\n"
             "      1..5: Acc := Acc + k\n"
             "    else\n"
             "      Acc := Acc - 1\n"
             "    end;\n"
             "    t := Format('%d-%s', [k, IntToStr(Acc)]);\n"
             "    if Length(t) > 20 then Exit\n"
             "  end;\n"
             "  while Acc > 100000 do Acc := Acc div 2;\n"
             "  repeat Dec(Acc) until Acc < 1000000;\n"
             "  Names[Acc mod 10] := t\n"
             "end;\n\n";
    }
    S += "begin\n";
    for (int P = 0; P < 250; ++P) S += "  Step" + std::to_string(P) + "(Total);\n";
    S += "end.\n";
    return S;
}

void BM_Compile5000Lines(benchmark::State& AState) {
    TScript Library;
    TKordavexMacrosSystemLib System(Library);
    TScript Script;
    Script.SetParent(&Library);
    const std::string Source = LongMacro();
    int64_t Lines = 0;
    // Counts newline characters: 5003 for the source built by LongMacro.
    for (char C : Source) Lines += C == '\n';
    Script.SetLines(Source);
    // The same source is compiled again on every iteration; a failure reports the error position
    // ahead of the message.
    for (auto _ : AState)
        if (!Script.Compile()) AState.SkipWithError((Script.ErrorPos() + " " + Script.ErrorMsg()).c_str());
    AState.counters["lines"] = double(Lines);
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

} // namespace
