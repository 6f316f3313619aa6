// Many units at once, made from a seed so a run can be repeated exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/unitsim/SimUnit.h"

struct Subnet {
    std::uint32_t network = 0;  // host bits cleared
    int prefix = 0;             // 0..32
};

// "a.b.c.d/p"; host bits in the address are cleared.
std::optional<Subnet> ParseSubnet(std::string_view text);

// Addresses handed out: from host .10 of the subnet up to the one below its
// broadcast address.
std::uint64_t UsableAddresses(const Subnet& subnet);

struct GenerateOptions {
    std::uint32_t count = 0;
    Subnet subnet;
    std::uint32_t addresses = 0;  // distinct addresses to use; 0 = one per unit
    int kindCode = 0;             // 128..131, or 0 for 128 and 130 alternating
    std::uint64_t seed = 1;
};

// Appends `count` units with distinct MACs; units share the addresses round-robin
// when there are fewer addresses than units. False with `error` set when the
// subnet cannot hold the addresses asked for.
bool GenerateUnits(const GenerateOptions& options, std::vector<SimUnit>& units, std::string& error);
