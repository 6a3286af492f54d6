#pragma once
// The analysis a generated cantus firmus is repaired with. When set, the
// function runs in place of each analysis, so that tests can record them.

namespace CantavoCore {

class Analyzer;
class Song;

using CantusAnalysisFunction = void (*)(Analyzer& analyzer, Song* song);
extern CantusAnalysisFunction cantusAnalysis;

} // namespace CantavoCore
