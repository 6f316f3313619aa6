// tarvo-unitsim: simulated units for tests, benchmarks and demos.
#include <iostream>

#include "tools/unitsim/SimConfig.h"
#include "tools/unitsim/UnitSim.h"

int main(int argc, char** argv) {
    SimConfig config;
    const ParseOutcome parsed = ParseCommandLine(argc, argv, config);
    // Written before the decision to stop, so the parser's messages appear whether or not the
    // program goes on.
    std::cout << parsed.out << std::flush;
    std::cerr << parsed.err << std::flush;
    if (!parsed.run) {
        return parsed.exitCode;
    }
    if (config.print == PrintMode::kText) {
        for (const SimUnit& unit : config.units) {
            std::cout << FormatUnit(unit) << "\n";
        }
        return 0;
    }
    if (config.print == PrintMode::kJson) {
        std::cout << UnitsJson(config.units) << "\n";
        return 0;
    }
    // The simulator keeps a reference to config, which is declared first and so outlives it. Run
    // is reached only when Open returned 0.
    CUnitSim sim(config);
    if (const int status = sim.Open(std::cerr); status != 0) {
        return status;
    }
    return sim.Run(std::cout);
}
